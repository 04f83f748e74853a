#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "keychain/SecureStore.hpp"

namespace kavori {

// The identifier the server gave this Mac when it registered; quoted back,
// never parsed.
class DeviceIdStore {
 public:
  virtual ~DeviceIdStore() = default;

  // The stored identifier, or nothing.
  virtual asio::awaitable<std::optional<std::string>> deviceId() = 0;
  // Stores the identifier in place of any earlier one.
  virtual asio::awaitable<void> setDeviceId(std::string_view deviceId) = 0;
};

// The device identifier as the item "org.kavori.deviceId": UTF-8 text
// without a tag. Keeps no copy: every call goes to the keychain.
class KeychainDeviceIdStore final : public DeviceIdStore {
 public:
  static constexpr std::string_view key = "org.kavori.deviceId";

  explicit KeychainDeviceIdStore(std::shared_ptr<SecureStore> secureStore)
      : secureStore_(std::move(secureStore)) {}

  asio::awaitable<std::optional<std::string>> deviceId() override;
  asio::awaitable<void> setDeviceId(std::string_view deviceId) override;

 private:
  std::shared_ptr<SecureStore> secureStore_;
};

}  // namespace kavori
