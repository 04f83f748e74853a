#pragma once

#include <string>
#include <string_view>

#include "platform/Error.hpp"
#include "platform/Keychain.hpp"

namespace kavori {

enum class SecureStoreErrorCase { underlying };

// A keychain operation failed with this status (never item-not-found where
// an operation allows it).
class SecureStoreError final : public CaseError<SecureStoreError, SecureStoreErrorCase> {
 public:
  static SecureStoreError underlying(KeychainStatus status) { return SecureStoreError(status); }

  KeychainStatus status() const { return status_; }
  static std::string_view caseName(SecureStoreErrorCase) { return "underlying"; }
  std::string description() const override;

  bool operator==(const SecureStoreError& other) const { return status_ == other.status_; }

 private:
  // The status is a plain number: it adds nothing to the failure's name.
  explicit SecureStoreError(KeychainStatus status)
      : CaseError(SecureStoreErrorCase::underlying, ErrorCase::Plain{}), status_(status) {}

  KeychainStatus status_;
};

}  // namespace kavori
