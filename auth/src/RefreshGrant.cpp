/*
 * Trades a session's refresh token for new tokens and builds the renewed session around the same
 * subject and key. Refusals become AuthError; other exceptions from the grant pass through
 * unchanged.
 */
#include "auth/RefreshGrant.hpp"

#include "auth/AuthError.hpp"
#include "auth/TokenGrantRefusal.hpp"

namespace kavori {

RefreshGrant::RefreshGrant(const URL& authBaseURL, std::string clientId,
                           std::shared_ptr<HTTPClient> urlSession, TokenGrant::Now now,
                           std::shared_ptr<const Clock> clock, std::shared_ptr<RandomSource> random)
    : grant_(authBaseURL, std::move(urlSession), std::move(now), std::move(clock),
             std::move(random)),
      clientId_(std::move(clientId)) {}

asio::awaitable<Session> RefreshGrant::renewed(Session session,
                                               std::optional<TimeInterval> timeout) const {
  if (!session.refreshToken()) throw AuthError::refreshTokenMissing();
  FormFields fields{{"grant_type", "refresh_token"},
                    {"client_id", clientId_},
                    {"refresh_token", *session.refreshToken()}};

  std::optional<GrantedTokens> tokens;
  try {
    tokens = co_await grant_.send(std::move(fields), session.sessionKey(), timeout);
  } catch (const TokenGrantRefusal& refusal) {
    // An absent error text compares unequal and takes the status form: a 503 without an error
    // object gives tokenExchangeFailed("503"), while "invalid_grant" gives refreshRejected
    // whatever the status.
    if (refusal.error() == "invalid_grant") throw AuthError::refreshRejected();
    throw AuthError::tokenExchangeFailed(std::to_string(refusal.status()));
  }
  // An answer without a refresh token keeps the old one; otherwise the next renewal would have
  // nothing to send.
  co_return Session(tokens->accessToken,
                    tokens->refreshToken ? tokens->refreshToken : session.refreshToken(),
                    tokens->expiresAt, session.subject(), session.sessionKey(), tokens->receivedAt);
}

}  // namespace kavori
