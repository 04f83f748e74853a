#pragma once

#include <optional>
#include <string>

#include "auth/SessionKey.hpp"

namespace kavori {

// The session owner's answer to a request for an access token.
class TokenOutcome {
 public:
  enum class Case {
    // A usable access token; every proof sent with it must be signed by its key.
    token,
    // There is no session: act as signed out.
    unauthenticated,
    // A session may exist but gives no token now: fail this attempt as
    // transient and try again later.
    temporarilyUnavailable,
  };

  struct Token {
    std::string accessToken;
    SessionKey signedBy;
    bool operator==(const Token&) const = default;
  };

  static TokenOutcome token(std::string accessToken, SessionKey signedBy) {
    return TokenOutcome(Token{std::move(accessToken), std::move(signedBy)});
  }
  static TokenOutcome unauthenticated() { return TokenOutcome(Case::unauthenticated); }
  static TokenOutcome temporarilyUnavailable() {
    return TokenOutcome(Case::temporarilyUnavailable);
  }

  Case kind() const { return kind_; }
  // The token with its key; nothing unless the case is `token`.
  const std::optional<Token>& tokenPayload() const { return token_; }

  bool operator==(const TokenOutcome&) const = default;

 private:
  explicit TokenOutcome(Case kind) : kind_(kind) {}
  explicit TokenOutcome(Token token) : kind_(Case::token), token_(std::move(token)) {}

  Case kind_;
  std::optional<Token> token_;
};

}  // namespace kavori
