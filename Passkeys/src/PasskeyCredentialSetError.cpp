#include "Passkeys/PasskeyCredentialSetError.hpp"

namespace kavori {

PasskeyCredentialSetError::PasskeyCredentialSetError(PasskeyCredentialSetErrorCase c,
                                                     std::exception_ptr underlying)
    : CaseError(c, c == PasskeyCredentialSetErrorCase::inconsistentListing
                       ? std::variant<ErrorCase::None, ErrorCase::Nested, ErrorCase::Plain>(
                             ErrorCase::None{})
                       : ErrorCase::Nested{underlying}),
      underlying_(std::move(underlying)) {}

std::string_view PasskeyCredentialSetError::caseName(PasskeyCredentialSetErrorCase c) {
  switch (c) {
    case PasskeyCredentialSetErrorCase::listing:
      return "listing";
    case PasskeyCredentialSetErrorCase::credentialStore:
      return "credentialStore";
    case PasskeyCredentialSetErrorCase::inconsistentListing:
      return "inconsistentListing";
  }
  return "listing";
}

std::string PasskeyCredentialSetError::description() const {
  if (!underlying_) return Error::description();
  return Error::description() + ": " + errorDescription(underlying_);
}

}  // namespace kavori
