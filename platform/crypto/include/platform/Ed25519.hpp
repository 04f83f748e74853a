#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/Bytes.hpp"

namespace kavori {

// An Ed25519 public key (RFC 8032), for checking signatures made by a key
// that is held elsewhere (a publisher's).
class Ed25519PublicKey {
 public:
  using RawRepresentation = std::array<std::uint8_t, 32>;
  static constexpr std::size_t signatureSize = 64;

  // The key from its 32 bytes; nothing for another length.
  static std::optional<Ed25519PublicKey> fromRaw(ByteView raw);

  const RawRepresentation& rawRepresentation() const { return raw_; }

  // Whether `signature` is this key's pure Ed25519 signature of `message`.
  // False for a signature of another length, a point that is no key, and any
  // failure of the library: nothing is accepted that was not verified.
  bool isValidSignature(ByteView signature, ByteView message) const;

  bool operator==(const Ed25519PublicKey&) const = default;

 private:
  explicit Ed25519PublicKey(const RawRepresentation& raw) : raw_(raw) {}

  RawRepresentation raw_;
};

}  // namespace kavori
