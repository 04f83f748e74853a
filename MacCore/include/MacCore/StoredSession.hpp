#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

#include "platform/Date.hpp"

namespace kavori {

// The session the app stored in the shared keychain, as the extension sees
// it without the app's session manager.
class StoredSession {
 public:
  virtual ~StoredSession() = default;

  // The stored session's key thumbprint; nothing when none is stored. Throws
  // SessionReadFailure when the store cannot be read, the key's
  // SessionKeyError when it cannot be used.
  virtual asio::awaitable<std::optional<std::string>> thumbprint() = 0;
  // When the stored session was last renewed; nothing when none is stored or
  // it cannot be read. Never throws.
  virtual asio::awaitable<std::optional<Date>> lastRenewal() = 0;
  // Refreshes the stored session and stores the result, but only while the
  // stored session is still the one of `ifSessionIs` (a key thumbprint).
  // Throws the refresh's and the store's errors.
  virtual asio::awaitable<void> renew(std::string ifSessionIs) = 0;
};

}  // namespace kavori
