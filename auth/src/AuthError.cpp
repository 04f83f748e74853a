/*
 * Gives auth errors their texts: the bare case name comes from a switch, and a failed token
 * exchange also shows its status in parentheses after the base description.
 */
#include "auth/AuthError.hpp"

namespace kavori {

std::string_view AuthError::caseName(AuthErrorCase c) {
  switch (c) {
    case AuthErrorCase::tokenExchangeFailed:
      return "tokenExchangeFailed";
    case AuthErrorCase::invalidResponse:
      return "invalidResponse";
    case AuthErrorCase::refreshTokenMissing:
      return "refreshTokenMissing";
    case AuthErrorCase::refreshRejected:
      return "refreshRejected";
    case AuthErrorCase::networkTimeout:
      return "networkTimeout";
  }
  // Reached only when the value matches none of the cases above.
  return "invalidResponse";
}

std::string AuthError::description() const {
  std::string text = Error::description();
  if (kind() == AuthErrorCase::tokenExchangeFailed) text += "(" + status_ + ")";
  return text;
}

}  // namespace kavori
