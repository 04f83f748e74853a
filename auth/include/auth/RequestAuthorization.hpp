#pragma once

#include <asio/awaitable.hpp>

#include "auth/TokenOutcome.hpp"

namespace kavori {

// What the API client sees of the session owner.
class RequestAuthorization {
 public:
  virtual ~RequestAuthorization() = default;

  // A usable access token with the key that must sign its proofs, or why
  // there is none. Never throws.
  virtual asio::awaitable<TokenOutcome> tokenOutcome() = 0;
  // The same after renewing the session whatever its expiry (the API refused
  // the token). A refresh already under way is joined. Never throws.
  virtual asio::awaitable<TokenOutcome> tokenAfterForcedRefresh() = 0;
  // The API refused a freshly refreshed token: the held session ends.
  virtual asio::awaitable<void> rejectSession() = 0;
};

}  // namespace kavori
