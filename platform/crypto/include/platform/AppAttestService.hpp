#pragma once

#include <asio/awaitable.hpp>

#include <string>

#include "platform/Bytes.hpp"

namespace kavori {

// The system's device-attestation service: keys that only this device's
// attestation hardware holds, each attested once by the platform maker's
// servers. Failures are DCError.
class AppAttestService {
 public:
  virtual ~AppAttestService() = default;

  // Whether the service can be used on this device at all.
  virtual bool isSupported() const = 0;
  // A new key's identifier, in standard base64 as the service gives it.
  virtual asio::awaitable<std::string> generateKey() = 0;
  // The attestation object of the key `keyId` over the 32-byte
  // `clientDataHash`.
  virtual asio::awaitable<Bytes> attestKey(std::string keyId, Bytes clientDataHash) = 0;
};

}  // namespace kavori
