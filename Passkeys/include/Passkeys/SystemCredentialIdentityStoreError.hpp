#pragma once

#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class SystemCredentialIdentityStoreErrorCase {
  // An entry's credential id or user handle is not valid base64url.
  malformedPayload,
};

class SystemCredentialIdentityStoreError final
    : public CaseError<SystemCredentialIdentityStoreError, SystemCredentialIdentityStoreErrorCase> {
 public:
  static SystemCredentialIdentityStoreError malformedPayload() {
    return SystemCredentialIdentityStoreError(
        SystemCredentialIdentityStoreErrorCase::malformedPayload);
  }

  static std::string_view caseName(SystemCredentialIdentityStoreErrorCase) {
    return "malformedPayload";
  }

  bool operator==(const SystemCredentialIdentityStoreError& other) const {
    return kind() == other.kind();
  }

 private:
  explicit SystemCredentialIdentityStoreError(SystemCredentialIdentityStoreErrorCase c)
      : CaseError(c) {}
};

}  // namespace kavori
