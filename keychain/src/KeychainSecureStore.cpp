/*
 * Turns each store operation into one or two keychain calls run on the worker pool, and turns the
 * resulting status into a return value or a SecureStoreError. Lookups and changes start from the
 * same base query, so they stay within one service and group. Arguments are copied into query and
 * item objects held in the coroutine frame; the pool lambdas capture these by reference, which
 * works because the frame lives on while the coroutine is suspended.
 */
#include "keychain/KeychainSecureStore.hpp"

#include "keychain/SecureStoreError.hpp"

namespace kavori {
namespace {

// Every item is readable after the first unlock, stays on this device and
// is never synchronized.
constexpr KeychainAccessibility itemAccessibility =
    KeychainAccessibility::afterFirstUnlockThisDeviceOnly;

Bytes copyOf(ByteView bytes) {
  return Bytes(bytes.begin(), bytes.end());
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(std::string service,
                                         std::optional<std::string> accessGroup,
                                         KeychainItemAPI api, WorkerPool& workers)
    : service_(std::move(service)),
      accessGroup_(std::move(accessGroup)),
      api_(std::move(api)),
      workers_(&workers) {}

// Leaves the account unset, so used alone it matches the whole service; itemQuery narrows it to
// one key.
KeychainQuery KeychainSecureStore::baseQuery() const {
  KeychainQuery query;
  query.itemClass = KeychainItemClass::genericPassword;
  query.service = service_;
  query.accessGroup = accessGroup_;
  return query;
}

KeychainQuery KeychainSecureStore::itemQuery(std::string key) const {
  KeychainQuery query = baseQuery();
  query.account = std::move(key);
  return query;
}

asio::awaitable<std::optional<Bytes>> KeychainSecureStore::read(std::string_view key) {
  const KeychainQuery query = itemQuery(std::string(key));
  std::optional<Bytes> found;
  const KeychainStatus status =
      co_await workers_->run([&] { return api_.copyMatching(query, &found); });
  // Absence is an ordinary answer here and must be tested before the general failure check, which
  // would throw for it.
  if (status == errSecItemNotFound) co_return std::nullopt;
  if (status != errSecSuccess) throw SecureStoreError::underlying(status);
  co_return std::move(found);
}

asio::awaitable<void> KeychainSecureStore::write(ByteView value, std::string_view key) {
  return writeItem(value, key, std::nullopt);
}

asio::awaitable<void> KeychainSecureStore::write(ByteView value, std::string_view key,
                                                 std::string_view tag) {
  return writeItem(value, key, tag);
}

// Tries an update first and adds the item only when the update finds none, so an existing item
// keeps whatever the changes do not mention. Both public writes end here; they differ only in
// whether a tag is present.
asio::awaitable<void> KeychainSecureStore::writeItem(ByteView value, std::string_view key,
                                                     std::optional<std::string_view> tag) {
  const KeychainQuery query = itemQuery(std::string(key));
  KeychainAttributeChanges changes;
  changes.data = copyOf(value);
  changes.accessible = itemAccessibility;
  // Without a tag the item's tag is not touched.
  if (tag) changes.generic = bytesOf(*tag);
  const KeychainStatus updated =
      co_await workers_->run([&] { return api_.update(query, changes); });
  if (updated == errSecSuccess) co_return;
  // Only item-not-found may go on to the add; after another failure the item might exist, and its
  // real status would be hidden.
  if (updated != errSecItemNotFound) throw SecureStoreError::underlying(updated);

  KeychainItem item;
  item.itemClass = query.itemClass;
  item.service = service_;
  item.accessGroup = accessGroup_;
  // The key view is read again after the first suspension, so it has to stay valid until the whole
  // write has finished.
  item.account = std::string(key);
  // The finished update no longer needs the changes, so their bytes are moved instead of copied
  // again.
  item.data = std::move(*changes.data);
  item.accessible = itemAccessibility;
  item.generic = std::move(changes.generic);
  item.synchronizable = false;
  // Not atomic with the update: a writer that adds the item in between makes
  // this fail with its status.
  const KeychainStatus added = co_await workers_->run([&] { return api_.add(item); });
  if (added != errSecSuccess) throw SecureStoreError::underlying(added);
}

asio::awaitable<bool> KeychainSecureStore::replace(ByteView value, std::string_view key,
                                                   std::optional<std::string_view> ifTagged,
                                                   std::string_view newTag) {
  KeychainQuery query = itemQuery(std::string(key));
  // The tag narrows the match: expecting "a" against an item tagged "b" gives item-not-found,
  // hence false. Without an expected tag the query matches the key whatever its tag.
  if (ifTagged) query.generic = bytesOf(*ifTagged);
  KeychainAttributeChanges changes;
  changes.data = copyOf(value);
  changes.accessible = itemAccessibility;
  changes.generic = bytesOf(newTag);
  // One update whose query carries the expected tag: the keychain compares
  // and replaces in one step, across programs.
  const KeychainStatus status = co_await workers_->run([&] { return api_.update(query, changes); });
  if (status == errSecSuccess) co_return true;
  if (status == errSecItemNotFound) co_return false;
  throw SecureStoreError::underlying(status);
}

asio::awaitable<void> KeychainSecureStore::remove(std::string_view key) {
  const KeychainQuery query = itemQuery(std::string(key));
  const KeychainStatus status = co_await workers_->run([&] { return api_.remove(query); });
  if (status != errSecSuccess && status != errSecItemNotFound)
    throw SecureStoreError::underlying(status);
}

// Goes straight to the keychain's add with no lookup before it, so the duplicate status alone
// decides whether another item was first.
asio::awaitable<bool> KeychainSecureStore::add(ByteView value, std::string_view key) {
  KeychainItem item;
  item.itemClass = KeychainItemClass::genericPassword;
  item.service = service_;
  item.accessGroup = accessGroup_;
  item.account = std::string(key);
  item.data = copyOf(value);
  item.accessible = itemAccessibility;
  item.synchronizable = false;
  const KeychainStatus status = co_await workers_->run([&] { return api_.add(item); });
  if (status == errSecSuccess) co_return true;
  if (status == errSecDuplicateItem) co_return false;
  throw SecureStoreError::underlying(status);
}

}  // namespace kavori
