/*
 * Adds a service-wide delete to an ordinary keychain store by holding one and forwarding to it.
 * The forwarding methods return the inner store's awaitable directly, without a coroutine of their
 * own, so argument views must live as long as that store needs them. Only deleteAll does work of
 * its own, using the inner store's query, API and pool.
 */
#pragma once

#include <optional>
#include <string>

#include "keychain/KeychainSecureStore.hpp"
#include "keychain/SecureStore.hpp"

namespace kavori {

// A KeychainSecureStore that can also remove every item of its service (in
// its access group). Each SecureStore operation is the inner store's.
class ServiceScopedKeychainStore final : public ServiceScopedSecureStore {
 public:
  ServiceScopedKeychainStore(std::string service, std::optional<std::string> accessGroup,
                             KeychainItemAPI api, WorkerPool& workers);

  const KeychainSecureStore& store() const { return store_; }

  asio::awaitable<std::optional<Bytes>> read(std::string_view key) override {
    return store_.read(key);
  }
  asio::awaitable<void> write(ByteView value, std::string_view key) override {
    return store_.write(value, key);
  }
  asio::awaitable<void> write(ByteView value, std::string_view key, std::string_view tag) override {
    return store_.write(value, key, tag);
  }
  asio::awaitable<bool> replace(ByteView value, std::string_view key,
                                std::optional<std::string_view> ifTagged,
                                std::string_view newTag) override {
    return store_.replace(value, key, ifTagged, newTag);
  }
  asio::awaitable<void> remove(std::string_view key) override { return store_.remove(key); }
  asio::awaitable<bool> add(ByteView value, std::string_view key) override {
    return store_.add(value, key);
  }
  asio::awaitable<void> deleteAll() override;

 private:
  // Running operations refer to this member, so the wrapper must outlive every awaitable it has
  // handed out.
  KeychainSecureStore store_;
};

}  // namespace kavori
