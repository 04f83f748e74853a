#pragma once

#include <asio/awaitable.hpp>

#include <string_view>

#include "platform/Bytes.hpp"

namespace kavori {

// One device passkey key.
class DeviceKeySigner {
 public:
  virtual ~DeviceKeySigner() = default;

  // The key's public key as a 77-byte COSE key. Throws.
  virtual Bytes exportCOSEPublicKey() const = 0;

  // The DER-encoded ECDSA P-256 / SHA-256 signature of `data` (the signing
  // hashes the bytes itself), made only after the person confirmed this use
  // of the key for `relyingParty`, which the confirmation names. Throws the
  // local-authentication error of a refused or cancelled confirmation
  // unchanged, and nothing is signed. `data` and `relyingParty` must stay
  // valid until the operation has been awaited.
  virtual asio::awaitable<Bytes> sign(ByteView data, std::string_view relyingParty) const = 0;
};

}  // namespace kavori
