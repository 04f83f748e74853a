#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class PasskeyCredentialSetErrorCase {
  // Reading the fresh listing of the device failed with `underlying()`.
  listing,
  // Writing the rows or the system list failed with `underlying()`.
  credentialStore,
  // The fresh listing names another device, or other wanted slots, than the
  // listing the plan was made from.
  inconsistentListing,
};

// Why the writer did not carry a plan out.
class PasskeyCredentialSetError final
    : public CaseError<PasskeyCredentialSetError, PasskeyCredentialSetErrorCase> {
 public:
  static PasskeyCredentialSetError listing(std::exception_ptr error) {
    return PasskeyCredentialSetError(PasskeyCredentialSetErrorCase::listing, std::move(error));
  }
  static PasskeyCredentialSetError credentialStore(std::exception_ptr error) {
    return PasskeyCredentialSetError(PasskeyCredentialSetErrorCase::credentialStore,
                                     std::move(error));
  }
  static PasskeyCredentialSetError inconsistentListing() {
    return PasskeyCredentialSetError(PasskeyCredentialSetErrorCase::inconsistentListing, nullptr);
  }

  static std::string_view caseName(PasskeyCredentialSetErrorCase c);

  // The failure of listing and credentialStore; null for inconsistentListing.
  const std::exception_ptr& underlying() const { return underlying_; }

  std::string description() const override;

 private:
  PasskeyCredentialSetError(PasskeyCredentialSetErrorCase c, std::exception_ptr underlying);

  std::exception_ptr underlying_;
};

}  // namespace kavori
