#pragma once

#include <asio/awaitable.hpp>

#include <string>

#include "platform/Bytes.hpp"

namespace kavori {

// The two operations of the device-attestation service that attesting a new
// passkey needs.
class AppAttestProvider {
 public:
  virtual ~AppAttestProvider() = default;

  // A new attestation key's identifier, in standard base64 as the service
  // gives it.
  virtual asio::awaitable<std::string> generateKey() = 0;
  // The attestation object of the key `keyId` (as generateKey gave it) over
  // the 32-byte `clientDataHash`.
  virtual asio::awaitable<Bytes> attestKey(std::string keyId, Bytes clientDataHash) = 0;
};

}  // namespace kavori
