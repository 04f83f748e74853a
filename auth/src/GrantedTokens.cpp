/*
 * Joins granted tokens with the refresh token, subject and key the caller supplies; both times
 * come from the grant.
 */
#include "auth/GrantedTokens.hpp"

namespace kavori {

Session GrantedTokens::session(std::string refreshToken, std::string subject,
                               SessionKey sessionKey) const {
  return Session(accessToken, std::move(refreshToken), expiresAt, std::move(subject),
                 std::move(sessionKey), receivedAt);
}

}  // namespace kavori
