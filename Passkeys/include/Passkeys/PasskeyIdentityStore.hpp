#pragma once

#include <asio/awaitable.hpp>

#include "Passkeys/PasskeyRows.hpp"

namespace kavori {

// Where the passkey rows that both programs share are kept.
class PasskeyIdentityStore {
 public:
  virtual ~PasskeyIdentityStore() = default;

  // The stored rows; PasskeyRows::empty() when nothing is stored. Throws
  // PasskeyIdentityStoreError::unreadable.
  virtual asio::awaitable<PasskeyRows> read() = 0;
  // Replaces the stored rows with `rows` as one value. Throws
  // PasskeyIdentityStoreError::unwritable, or the defaults' error.
  virtual asio::awaitable<void> replaceAll(PasskeyRows rows) = 0;
};

}  // namespace kavori
