#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <string_view>

#include "platform/Bytes.hpp"

namespace kavori {

// One keychain item per text key, holding opaque bytes and, optionally, a
// short text tag by which a compare-and-replace knows the item is unchanged.
// Every operation may throw SecureStoreError; a missing item is not an error.
//
// Arguments are views: they must stay valid until the operation has been
// awaited (as they are when it is awaited where it is called).
class SecureStore {
 public:
  virtual ~SecureStore() = default;

  // The item's bytes, or nothing when there is no such item.
  virtual asio::awaitable<std::optional<Bytes>> read(std::string_view key) = 0;
  // Creates or overwrites the item; a tag it had stays.
  virtual asio::awaitable<void> write(ByteView value, std::string_view key) = 0;
  // Creates or overwrites the item and sets its tag.
  virtual asio::awaitable<void> write(ByteView value, std::string_view key,
                                      std::string_view tag) = 0;
  // Overwrites the item and sets `newTag`, only while it carries `ifTagged`
  // (any item when no tag is expected), in one atomic step. False when no item
  // matched; never creates one.
  virtual asio::awaitable<bool> replace(ByteView value, std::string_view key,
                                        std::optional<std::string_view> ifTagged,
                                        std::string_view newTag) = 0;
  // Removes the item if there is one.
  virtual asio::awaitable<void> remove(std::string_view key) = 0;
  // Creates the item, without a tag, only when there is none under the key,
  // in one atomic step. False when one was there already (left unchanged).
  virtual asio::awaitable<bool> add(ByteView value, std::string_view key) = 0;
};

// A store that can also remove every item of its keychain service.
class ServiceScopedSecureStore : public SecureStore {
 public:
  virtual asio::awaitable<void> deleteAll() = 0;
};

}  // namespace kavori
