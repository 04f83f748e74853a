#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "auth/SessionKeyError.hpp"
#include "platform/Bytes.hpp"
#include "platform/DecodingError.hpp"
#include "platform/P256.hpp"
#include "platform/SecureEnclave.hpp"

namespace kavori {

// The session's P-256 signing key, held only as bytes: in the Secure Enclave
// (its wrapped data representation) or in software (the raw private scalar).
// Every operation rebuilds the platform key from those bytes and drops it;
// nothing is cached, so operations on one key may run on any threads at once.
//
// An enclave key carries the enclave that can rebuild it (given at minting or
// decoding); without one its operations fail with keyUnusable, as on a
// device without that enclave. Decoding therefore always takes the enclave:
// a key read back without it would look lost and end its session. The
// enclave takes no part in equality.
class SessionKey {
 public:
  struct Backing {
    enum class Case { secureEnclave, software };

    static Backing secureEnclave(Bytes dataRepresentation) {
      return {Case::secureEnclave, std::move(dataRepresentation)};
    }
    static Backing software(Bytes rawRepresentation) {
      return {Case::software, std::move(rawRepresentation)};
    }

    Case kind;
    // The enclave key's data representation, or the 32-byte private scalar.
    // A secret either way: never log or show it.
    Bytes bytes;

    // The same case and the same bytes: a software and an enclave key are
    // never equal, whatever their bytes.
    bool operator==(const Backing&) const = default;
  };

  explicit SessionKey(Backing backing, std::shared_ptr<const SecureEnclave> enclave = nullptr)
      : backing_(std::move(backing)), enclave_(std::move(enclave)) {}

  // A new key: in `enclave` when `secureEnclaveAvailable` (there is no
  // fallback to software; a refusal throws SessionKeyError::enclaveRefused),
  // else in software, which cannot fail.
  static SessionKey mint(bool secureEnclaveAvailable,
                         std::shared_ptr<const SecureEnclave> enclave = nullptr);

  const Backing& backing() const { return backing_; }

  // The base64url RFC 7638 thumbprint of the public key (43 characters).
  // Throws SessionKeyError::keyUnusable.
  std::string thumbprint() const;
  // The thumbprint of the public point (x, y), each 32 bytes big-endian.
  static std::string thumbprint(ByteView x, ByteView y);

  // The public key, 65 bytes: 0x04, x, y. Throws SessionKeyError::keyUnusable.
  P256PublicKey::X963 publicKeyX963() const;

  // ECDSA P-256 over the SHA-256 digest of `data`, raw r||s (64 bytes).
  // Throws SessionKeyError::keyUnusable.
  P256Signature sign(ByteView data) const;

  // {"backing": {"<case>": {"_0": "<standard base64 of the bytes>"}}}
  nlohmann::ordered_json toJSON() const;
  // Decodes the form above; an enclave key is rebuilt by `enclave`, which
  // must not be null (std::invalid_argument). `codingPath` is where `json`
  // sits in its document. Throws DecodingError: typeMismatch "Invalid number
  // of keys found, expected one." when "backing" names both cases or neither
  // (other members beside one case are ignored), keyNotFound for a missing
  // "backing" or "_0".
  static SessionKey fromJSON(const nlohmann::ordered_json& json,
                             std::shared_ptr<const SecureEnclave> enclave,
                             const CodingPath& codingPath = {});

  bool operator==(const SessionKey& other) const { return backing_ == other.backing_; }

 private:
  Backing backing_;
  std::shared_ptr<const SecureEnclave> enclave_;
};

}  // namespace kavori
