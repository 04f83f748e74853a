#include "device/DeviceIdStore.hpp"

#include "IdentifierText.hpp"

namespace kavori {

asio::awaitable<std::optional<std::string>> KeychainDeviceIdStore::deviceId() {
  const auto item = co_await secureStore_->read(key);
  co_return identifierText(item);
}

asio::awaitable<void> KeychainDeviceIdStore::setDeviceId(std::string_view deviceId) {
  const Bytes value = bytesOf(deviceId);
  co_await secureStore_->write(value, key);
}

}  // namespace kavori
