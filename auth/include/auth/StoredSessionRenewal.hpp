#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

#include "auth/RefreshGrant.hpp"
#include "auth/SessionStore.hpp"
#include "platform/Date.hpp"

namespace kavori {

// Renews the stored session outside the app (in the extension, which has no
// session manager): reads it, refreshes its tokens and writes the result back
// through the store's fenced write, so that a session the app replaced or
// renewed meanwhile is never overwritten. The app adopts the renewal later.
class StoredSessionRenewal {
 public:
  static constexpr TimeInterval refreshTimeout = 10;

  StoredSessionRenewal(std::shared_ptr<SessionStore> store, const URL& authBaseURL,
                       std::string clientId, std::shared_ptr<HTTPClient> urlSession,
                       TokenGrant::Now now, std::shared_ptr<const Clock> clock,
                       std::shared_ptr<RandomSource> random);

  // When the stored session was last renewed (the distant past for an
  // envelope without a renewal time); nothing when no session can be read.
  asio::awaitable<std::optional<Date>> lastRenewal() const;

  // Renews the stored session when it is the one named by `ifSessionIs` (its
  // key's thumbprint; nothing means whichever is stored) and has a refresh
  // token; otherwise does nothing. Throws the key's SessionKeyError, the
  // refresh grant's errors (AuthError refreshRejected, tokenExchangeFailed,
  // networkTimeout ...) and the store's write errors; a renewal that the
  // store declines is silent.
  asio::awaitable<void> renew(std::optional<std::string> ifSessionIs) const;

 private:
  std::shared_ptr<SessionStore> store_;
  RefreshGrant grant_;
};

}  // namespace kavori
