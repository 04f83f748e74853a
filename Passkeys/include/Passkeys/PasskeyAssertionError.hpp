#pragma once

#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class PasskeyAssertionErrorCase {
  // An argument arrived in a form that cannot be used; the text says which.
  transport,
  // The device-held credentials refused: no key, or the key does not belong
  // to the session held.
  passkeyNotFound,
  // Local authentication was cancelled (by the person, the system or the app).
  userCanceled,
};

class PasskeyAssertionError final
    : public CaseError<PasskeyAssertionError, PasskeyAssertionErrorCase>,
      public PersonCancellable {
 public:
  static PasskeyAssertionError transport(std::string reason) {
    return PasskeyAssertionError(PasskeyAssertionErrorCase::transport, std::move(reason));
  }
  static PasskeyAssertionError passkeyNotFound() {
    return PasskeyAssertionError(PasskeyAssertionErrorCase::passkeyNotFound, {});
  }
  static PasskeyAssertionError userCanceled() {
    return PasskeyAssertionError(PasskeyAssertionErrorCase::userCanceled, {});
  }

  static std::string_view caseName(PasskeyAssertionErrorCase c);
  // The text of transport; empty otherwise. Free text: it stays out of the
  // failure's reportable name.
  const std::string& reason() const { return reason_; }
  std::string description() const override;
  bool isPersonCancellation() const override {
    return kind() == PasskeyAssertionErrorCase::userCanceled;
  }

  bool operator==(const PasskeyAssertionError& other) const {
    return kind() == other.kind() && reason_ == other.reason_;
  }

 private:
  PasskeyAssertionError(PasskeyAssertionErrorCase c, std::string reason);

  std::string reason_;
};

}  // namespace kavori
