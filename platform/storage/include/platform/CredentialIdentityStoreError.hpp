#pragma once

#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class CredentialIdentityStoreErrorCase {
  // The list or the switch could not be written; it is as it was.
  unwritable,
  // The stored list is not one this store wrote.
  unreadable,
};

class CredentialIdentityStoreError final
    : public CaseError<CredentialIdentityStoreError, CredentialIdentityStoreErrorCase> {
 public:
  CredentialIdentityStoreError(CredentialIdentityStoreErrorCase c, std::string detail)
      : CaseError(c), detail_(std::move(detail)) {}

  static std::string_view caseName(CredentialIdentityStoreErrorCase c);
  std::string description() const override;

 private:
  std::string detail_;
};

}  // namespace kavori
