#include "platform/CredentialIdentityStoreError.hpp"

namespace kavori {

std::string_view CredentialIdentityStoreError::caseName(CredentialIdentityStoreErrorCase c) {
  switch (c) {
    case CredentialIdentityStoreErrorCase::unwritable:
      return "unwritable";
    case CredentialIdentityStoreErrorCase::unreadable:
      return "unreadable";
  }
  return "unwritable";
}

std::string CredentialIdentityStoreError::description() const {
  return Error::description() + ": " + detail_;
}

}  // namespace kavori
