#pragma once

#include "platform/AppAttestService.hpp"

namespace kavori {

// Linux has no device-attestation service: it is never supported, and asking
// it anyway fails as the platform's service does on a device without the
// feature.
class NoAppAttestService final : public AppAttestService {
 public:
  bool isSupported() const override { return false; }
  // Both throw DCError featureUnsupported.
  asio::awaitable<std::string> generateKey() override;
  asio::awaitable<Bytes> attestKey(std::string keyId, Bytes clientDataHash) override;
};

}  // namespace kavori
