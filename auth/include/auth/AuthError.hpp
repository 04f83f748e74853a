#pragma once

#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class AuthErrorCase {
  // The token endpoint refused a grant for a reason without a meaning of its
  // own; the payload is the HTTP status as decimal digits.
  tokenExchangeFailed,
  // An answer of the token endpoint has the wrong shape.
  invalidResponse,
  // A refresh was asked of a session without a refresh token, or a sign-in
  // answer brought none.
  refreshTokenMissing,
  // The token endpoint refused a refresh with "invalid_grant".
  refreshRejected,
  // A grant request to the token endpoint timed out.
  networkTimeout,
};

// The failures of sign-in and refresh at the token endpoint. None of them is
// the person's cancellation.
class AuthError final : public CaseError<AuthError, AuthErrorCase>, public PersonCancellable {
 public:
  static AuthError tokenExchangeFailed(std::string status) {
    return AuthError(AuthErrorCase::tokenExchangeFailed, std::move(status));
  }
  static AuthError invalidResponse() { return AuthError(AuthErrorCase::invalidResponse); }
  static AuthError refreshTokenMissing() { return AuthError(AuthErrorCase::refreshTokenMissing); }
  static AuthError refreshRejected() { return AuthError(AuthErrorCase::refreshRejected); }
  static AuthError networkTimeout() { return AuthError(AuthErrorCase::networkTimeout); }

  static std::string_view caseName(AuthErrorCase c);

  // The HTTP status of tokenExchangeFailed; empty for the other cases.
  const std::string& status() const { return status_; }

  bool isPersonCancellation() const override { return false; }
  std::string description() const override;

  bool operator==(const AuthError& other) const {
    return kind() == other.kind() && status_ == other.status_;
  }

 private:
  explicit AuthError(AuthErrorCase c) : CaseError(c) {}
  AuthError(AuthErrorCase c, std::string status)
      : CaseError(c, ErrorCase::Plain{}), status_(std::move(status)) {}

  std::string status_;
};

}  // namespace kavori
