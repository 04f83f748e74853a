#pragma once

#include <functional>
#include <memory>

#include "Passkeys/AppAttestProvider.hpp"
#include "platform/AppAttestService.hpp"

namespace kavori {

// App Attest over the system's attestation service. On Linux the service is
// NoAppAttestService, so with any `supported` answer nothing is attested.
class DeviceCheckAppAttestProvider final : public AppAttestProvider {
 public:
  using Supported = std::function<bool()>;

  // `supported` decides, at every call, whether App Attest may be used.
  DeviceCheckAppAttestProvider(Supported supported, std::shared_ptr<AppAttestService> service);

  // Both throw AppAttestProviderError::unsupported when `supported` answers
  // false, else the service's error as it reports it.
  asio::awaitable<std::string> generateKey() override;
  asio::awaitable<Bytes> attestKey(std::string keyId, Bytes clientDataHash) override;

 private:
  const Supported supported_;
  const std::shared_ptr<AppAttestService> service_;
};

}  // namespace kavori
