#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/Bytes.hpp"

namespace kavori {

// A P-256 public key. Made only from a private key (or from a wrapped key
// whose public part is authenticated), so it is always a point on the curve.
class P256PublicKey {
 public:
  // 0x04, then x, then y, each 32 bytes big-endian (SEC 1 uncompressed).
  using X963 = std::array<std::uint8_t, 65>;

  const X963& x963Representation() const { return x963_; }
  ByteView x() const { return ByteView(x963_).subspan(1, 32); }
  ByteView y() const { return ByteView(x963_).subspan(33, 32); }

  bool operator==(const P256PublicKey&) const = default;

 private:
  friend class P256PrivateKey;
  friend class SecureEnclave;
  explicit P256PublicKey(const X963& x963) : x963_(x963) {}

  X963 x963_;
};

// An ECDSA P-256 signature in its raw form: r, then s, each 32 bytes
// big-endian (the JWS form; not DER).
using P256Signature = std::array<std::uint8_t, 64>;

// The DER form of a raw signature: an ECDSA-Sig-Value, the sequence of the two
// integers r and s (at most 72 bytes). Throws CryptoKitError when the library
// fails.
Bytes derRepresentation(const P256Signature& signature);

// A P-256 signing key in software (OpenSSL). Holds only the private scalar;
// the library's key objects are made for each operation and dropped again.
// Copies are independent; the scalar is wiped when a copy goes away.
class P256PrivateKey {
 public:
  using RawRepresentation = std::array<std::uint8_t, 32>;

  // A new random key. With `compactRepresentable` the key is chosen so that
  // its public point is fixed by x alone: its y is the smaller of y and p - y.
  static P256PrivateKey generate(bool compactRepresentable = true);

  // Rebuilds a key from its 32-byte private scalar. Throws CryptoKitError:
  // incorrectKeySize for another length, invalidParameter for a scalar that is
  // no private key (zero, or not below the group order).
  explicit P256PrivateKey(ByteView rawRepresentation);

  P256PrivateKey(const P256PrivateKey&) = default;
  P256PrivateKey& operator=(const P256PrivateKey&) = default;
  ~P256PrivateKey();

  // The 32-byte private scalar. A secret: never log or show it.
  const RawRepresentation& rawRepresentation() const { return scalar_; }

  // The public point. Throws CryptoKitError when the library fails.
  P256PublicKey publicKey() const;

  // ECDSA over the SHA-256 digest of `data` (the digest is taken here), in
  // raw r||s form. Throws CryptoKitError when the library fails.
  P256Signature signature(ByteView data) const;

 private:
  P256PrivateKey(const RawRepresentation& scalar, const P256PublicKey& publicKey)
      : scalar_(scalar), publicKey_(publicKey) {}

  RawRepresentation scalar_{};
  // Known without work only for a key just generated.
  std::optional<P256PublicKey> publicKey_;
};

}  // namespace kavori
