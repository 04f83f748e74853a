#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

#include "auth/Session.hpp"
#include "auth/TokenGrant.hpp"

namespace kavori {

// Exchanges a session's refresh token for new tokens.
class RefreshGrant {
 public:
  RefreshGrant(const URL& authBaseURL, std::string clientId, std::shared_ptr<HTTPClient> urlSession,
               TokenGrant::Now now, std::shared_ptr<const Clock> clock,
               std::shared_ptr<RandomSource> random);

  const TokenGrant& grant() const { return grant_; }
  const std::string& clientId() const { return clientId_; }

  // The renewed session: new access token and expiry, the new refresh token
  // or else the old one, the same subject and key, renewed at the answer's
  // receipt. `session` itself is a value and stays as it was.
  //
  // Throws AuthError: refreshTokenMissing before any request when the session
  // has none; refreshRejected for the refusal "invalid_grant";
  // tokenExchangeFailed with the status as decimal text for any other
  // refusal; networkTimeout. Everything else passes unchanged.
  asio::awaitable<Session> renewed(Session session,
                                   std::optional<TimeInterval> timeout = std::nullopt) const;

 private:
  TokenGrant grant_;
  std::string clientId_;
};

}  // namespace kavori
