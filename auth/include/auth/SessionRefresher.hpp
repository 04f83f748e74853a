#pragma once

#include <asio/awaitable.hpp>

#include "auth/Session.hpp"

namespace kavori {

// Renews a session at the token endpoint.
class SessionRefresher {
 public:
  virtual ~SessionRefresher() = default;

  // The renewed session: same subject and key, new access token and expiry,
  // the new refresh token (or the old one when none came) and the new renewal
  // time. AuthError::networkTimeout means "try once more";
  // AuthError::refreshTokenMissing and AuthError::refreshRejected mean the
  // server no longer accepts the session; anything else is passing.
  virtual asio::awaitable<Session> refresh(Session session) = 0;
};

}  // namespace kavori
