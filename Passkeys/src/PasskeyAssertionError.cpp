#include "Passkeys/PasskeyAssertionError.hpp"

namespace kavori {

PasskeyAssertionError::PasskeyAssertionError(PasskeyAssertionErrorCase c, std::string reason)
    : CaseError(c, c == PasskeyAssertionErrorCase::transport
                       ? std::variant<ErrorCase::None, ErrorCase::Nested, ErrorCase::Plain>(
                             ErrorCase::Plain{})
                       : ErrorCase::None{}),
      reason_(std::move(reason)) {}

std::string_view PasskeyAssertionError::caseName(PasskeyAssertionErrorCase c) {
  switch (c) {
    case PasskeyAssertionErrorCase::transport:
      return "transport";
    case PasskeyAssertionErrorCase::passkeyNotFound:
      return "passkeyNotFound";
    case PasskeyAssertionErrorCase::userCanceled:
      return "userCanceled";
  }
  return "userCanceled";
}

std::string PasskeyAssertionError::description() const {
  switch (kind()) {
    case PasskeyAssertionErrorCase::transport:
      return reason_;
    case PasskeyAssertionErrorCase::passkeyNotFound:
      return "no passkey for the credential";
    case PasskeyAssertionErrorCase::userCanceled:
      break;
  }
  return "local authentication was cancelled";
}

}  // namespace kavori
