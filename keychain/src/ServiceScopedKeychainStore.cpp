/*
 * Builds the inner store and implements the service-wide delete as one keychain remove on the
 * worker pool.
 */
#include "keychain/ServiceScopedKeychainStore.hpp"

#include "keychain/SecureStoreError.hpp"

namespace kavori {

ServiceScopedKeychainStore::ServiceScopedKeychainStore(std::string service,
                                                       std::optional<std::string> accessGroup,
                                                       KeychainItemAPI api, WorkerPool& workers)
    : store_(std::move(service), std::move(accessGroup), std::move(api), workers) {}

asio::awaitable<void> ServiceScopedKeychainStore::deleteAll() {
  // The base query names no account: every item of the service in the group.
  const KeychainQuery query = store_.baseQuery();
  // A reference into the inner store, so this object must stay alive until the remove has
  // finished.
  const KeychainItemAPI& api = store_.api_;
  const KeychainStatus status = co_await store_.workers_->run([&] { return api.remove(query); });
  // An already empty service counts as success.
  if (status != errSecSuccess && status != errSecItemNotFound)
    throw SecureStoreError::underlying(status);
}

}  // namespace kavori
