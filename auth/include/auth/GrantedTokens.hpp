#pragma once

#include <optional>
#include <string>

#include "auth/Session.hpp"
#include "auth/SessionKey.hpp"
#include "platform/Date.hpp"

namespace kavori {

// The tokens of one successful grant.
struct GrantedTokens {
  std::string accessToken;
  // None when the answer's "refresh_token" was missing or null.
  std::optional<std::string> refreshToken;
  // `receivedAt` plus the answer's "expires_in".
  Date expiresAt;
  // When the answer had been decoded.
  Date receivedAt;

  // The session these tokens make, with the refresh token the caller chose
  // (this grant's own is not consulted) and renewed at their receipt.
  Session session(std::string refreshToken, std::string subject, SessionKey sessionKey) const;

  bool operator==(const GrantedTokens&) const = default;
};

}  // namespace kavori
