#include "Passkeys/NoMatchingPasskeyCredential.hpp"

namespace kavori {

NoMatchingPasskeyCredential::NoMatchingPasskeyCredential(NoMatchingPasskeyCredentialCase c,
                                                         std::size_t allowed, std::size_t recorded)
    : CaseError(c, c == NoMatchingPasskeyCredentialCase::noneAllowed
                       ? std::variant<ErrorCase::None, ErrorCase::Nested, ErrorCase::Plain>(
                             ErrorCase::Plain{})
                       : ErrorCase::None{}),
      allowed_(allowed),
      recorded_(recorded) {}

std::string_view NoMatchingPasskeyCredential::caseName(NoMatchingPasskeyCredentialCase c) {
  switch (c) {
    case NoMatchingPasskeyCredentialCase::noneAllowed:
      return "noneAllowed";
    case NoMatchingPasskeyCredentialCase::noneForRelyingParty:
      return "noneForRelyingParty";
    case NoMatchingPasskeyCredentialCase::noneSignable:
      return "noneSignable";
  }
  return "noneSignable";
}

std::string NoMatchingPasskeyCredential::description() const {
  switch (kind()) {
    case NoMatchingPasskeyCredentialCase::noneAllowed:
      return "the request allows none of the " + std::to_string(recorded_) +
             " passkeys for the relying party (" + std::to_string(allowed_) + " allowed)";
    case NoMatchingPasskeyCredentialCase::noneForRelyingParty:
      return "no passkey for the relying party";
    case NoMatchingPasskeyCredentialCase::noneSignable:
      break;
  }
  return "no passkey for the relying party has its key";
}

}  // namespace kavori
