#include "Passkeys/DeviceCheckAppAttestProvider.hpp"

#include <utility>

#include "Passkeys/AppAttestProviderError.hpp"

namespace kavori {

DeviceCheckAppAttestProvider::DeviceCheckAppAttestProvider(
    Supported supported, std::shared_ptr<AppAttestService> service)
    : supported_(std::move(supported)), service_(std::move(service)) {}

asio::awaitable<std::string> DeviceCheckAppAttestProvider::generateKey() {
  if (!supported_()) throw AppAttestProviderError::unsupported();
  co_return co_await service_->generateKey();
}

asio::awaitable<Bytes> DeviceCheckAppAttestProvider::attestKey(std::string keyId,
                                                               Bytes clientDataHash) {
  if (!supported_()) throw AppAttestProviderError::unsupported();
  co_return co_await service_->attestKey(std::move(keyId), std::move(clientDataHash));
}

}  // namespace kavori
