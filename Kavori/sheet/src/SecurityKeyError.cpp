#include "Kavori/SecurityKeyError.hpp"

namespace kavori {

std::string_view SecurityKeyError::caseName(SecurityKeyErrorCase c) {
  switch (c) {
    case SecurityKeyErrorCase::noKey:
      return "noKey";
    case SecurityKeyErrorCase::timedOut:
      return "timedOut";
    case SecurityKeyErrorCase::pinBlocked:
      return "pinBlocked";
    case SecurityKeyErrorCase::pinAuthBlocked:
      return "pinAuthBlocked";
    case SecurityKeyErrorCase::verificationBlocked:
      return "verificationBlocked";
    case SecurityKeyErrorCase::noVerification:
      return "noVerification";
    case SecurityKeyErrorCase::noPasskey:
      return "noPasskey";
    case SecurityKeyErrorCase::keyFailed:
      return "keyFailed";
  }
  return "keyFailed";
}

std::string SecurityKeyError::description() const {
  std::string text = Error::description();
  if (status_ != 0) text += " (status " + std::to_string(status_) + ")";
  return text;
}

}  // namespace kavori
