#pragma once

#include <optional>
#include <string>

#include "keychain/SecureStore.hpp"
#include "platform/Async.hpp"
#include "platform/Keychain.hpp"

namespace kavori {

// The SecureStore over generic-password items of one keychain service and,
// optionally, one access group (absent: the default group, and no
// access-group attribute is sent). Its keychain calls run on the worker pool.
// A plain value: copies are independent and use the same keychain.
class KeychainSecureStore final : public SecureStore {
 public:
  KeychainSecureStore(std::string service, std::optional<std::string> accessGroup,
                      KeychainItemAPI api, WorkerPool& workers);

  const std::string& service() const { return service_; }
  const std::optional<std::string>& accessGroup() const { return accessGroup_; }
  const KeychainItemAPI& api() const { return api_; }

  asio::awaitable<std::optional<Bytes>> read(std::string_view key) override;
  asio::awaitable<void> write(ByteView value, std::string_view key) override;
  asio::awaitable<void> write(ByteView value, std::string_view key, std::string_view tag) override;
  asio::awaitable<bool> replace(ByteView value, std::string_view key,
                                std::optional<std::string_view> ifTagged,
                                std::string_view newTag) override;
  asio::awaitable<void> remove(std::string_view key) override;
  asio::awaitable<bool> add(ByteView value, std::string_view key) override;

 private:
  friend class ServiceScopedKeychainStore;

  // Class, service and (when the store has one) access group.
  KeychainQuery baseQuery() const;
  KeychainQuery itemQuery(std::string key) const;
  asio::awaitable<void> writeItem(ByteView value, std::string_view key,
                                  std::optional<std::string_view> tag);

  std::string service_;
  std::optional<std::string> accessGroup_;
  KeychainItemAPI api_;
  WorkerPool* workers_;
};

}  // namespace kavori
