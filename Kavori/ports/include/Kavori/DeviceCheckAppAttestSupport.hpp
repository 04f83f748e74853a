#pragma once

#include <memory>

#include "MacCore/AppAttestSupport.hpp"
#include "platform/AppAttestService.hpp"

namespace kavori {

// Whether App Attest can be used, as the platform's attestation service
// says. Linux has none (NoAppAttestService), so it always answers no, and the
// app mints its passkeys unattested; the passkey facade's attestation
// provider asks the same service.
class DeviceCheckAppAttestSupport final : public AppAttestSupport {
 public:
  explicit DeviceCheckAppAttestSupport(std::shared_ptr<const AppAttestService> service)
      : service_(std::move(service)) {}

  asio::awaitable<bool> isSupported() override { co_return service_->isSupported(); }

 private:
  std::shared_ptr<const AppAttestService> service_;
};

}  // namespace kavori
