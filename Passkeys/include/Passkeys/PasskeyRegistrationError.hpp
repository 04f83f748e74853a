#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.hpp"

namespace kavori {

enum class PasskeyRegistrationErrorCase {
  // The server refused the registration or its challenge.
  refused,
  // The server says the challenge has expired.
  challengeExpired,
  // The challenge is not valid base64url.
  malformedChallenge,
};

// A refusal by the server, or a challenge that cannot be used. Whatever the
// case, the new key of a registration that ends with it is deleted.
class PasskeyRegistrationError final
    : public CaseError<PasskeyRegistrationError, PasskeyRegistrationErrorCase>,
      public NamedFailure {
 public:
  // `type`: the type name of the answer's error entry ("unknown" when it has
  // none); `code`: its error code; `field`: the input field a refusal of
  // malformed input names.
  static PasskeyRegistrationError refused(std::string type,
                                          std::optional<std::string> code = std::nullopt,
                                          std::optional<std::string> field = std::nullopt) {
    return PasskeyRegistrationError(PasskeyRegistrationErrorCase::refused, std::move(type),
                                    std::move(code), std::move(field));
  }
  static PasskeyRegistrationError challengeExpired() {
    return PasskeyRegistrationError(PasskeyRegistrationErrorCase::challengeExpired, {}, {}, {});
  }
  static PasskeyRegistrationError malformedChallenge() {
    return PasskeyRegistrationError(PasskeyRegistrationErrorCase::malformedChallenge, {}, {}, {});
  }

  static std::string_view caseName(PasskeyRegistrationErrorCase c);

  // The payload of refused; empty and absent for the other cases.
  const std::string& type() const { return type_; }
  const std::optional<std::string>& code() const { return code_; }
  const std::optional<std::string>& field() const { return field_; }

  // Each case names itself under the name diagnostics have always reported
  // for it.
  std::vector<std::string> failureNameParts() const override;
  std::string description() const override;

  bool operator==(const PasskeyRegistrationError& other) const {
    return kind() == other.kind() && type_ == other.type_ && code_ == other.code_ &&
           field_ == other.field_;
  }

 private:
  PasskeyRegistrationError(PasskeyRegistrationErrorCase c, std::string type,
                           std::optional<std::string> code, std::optional<std::string> field)
      : CaseError(c), type_(std::move(type)), code_(std::move(code)), field_(std::move(field)) {}

  std::string type_;
  std::optional<std::string> code_;
  std::optional<std::string> field_;
};

}  // namespace kavori
