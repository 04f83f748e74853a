#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class PasskeyIdentityStoreErrorCase {
  // The stored data is no readable value of the form its first byte names.
  unreadable,
  // The rows could not be encoded.
  unwritable,
};

class PasskeyIdentityStoreError final
    : public CaseError<PasskeyIdentityStoreError, PasskeyIdentityStoreErrorCase> {
 public:
  static PasskeyIdentityStoreError unreadable() {
    return PasskeyIdentityStoreError(PasskeyIdentityStoreErrorCase::unreadable);
  }
  static PasskeyIdentityStoreError unwritable() {
    return PasskeyIdentityStoreError(PasskeyIdentityStoreErrorCase::unwritable);
  }

  static std::string_view caseName(PasskeyIdentityStoreErrorCase c) {
    return c == PasskeyIdentityStoreErrorCase::unreadable ? "unreadable" : "unwritable";
  }
  std::string description() const override {
    return kind() == PasskeyIdentityStoreErrorCase::unreadable
               ? "the stored passkeys are unreadable"
               : "the passkeys could not be stored";
  }

  bool operator==(const PasskeyIdentityStoreError& other) const { return kind() == other.kind(); }

 private:
  explicit PasskeyIdentityStoreError(PasskeyIdentityStoreErrorCase c) : CaseError(c) {}
};

}  // namespace kavori

template <>
struct std::hash<kavori::PasskeyIdentityStoreError> {
  std::size_t operator()(const kavori::PasskeyIdentityStoreError& error) const noexcept {
    return static_cast<std::size_t>(error.kind());
  }
};
