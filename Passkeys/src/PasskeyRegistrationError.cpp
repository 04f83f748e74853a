#include "Passkeys/PasskeyRegistrationError.hpp"

namespace kavori {

std::string_view PasskeyRegistrationError::caseName(PasskeyRegistrationErrorCase c) {
  switch (c) {
    case PasskeyRegistrationErrorCase::refused:
      return "refused";
    case PasskeyRegistrationErrorCase::challengeExpired:
      return "challengeExpired";
    case PasskeyRegistrationErrorCase::malformedChallenge:
      return "malformedChallenge";
  }
  return "refused";
}

std::vector<std::string> PasskeyRegistrationError::failureNameParts() const {
  switch (kind()) {
    case PasskeyRegistrationErrorCase::refused: {
      std::vector<std::string> parts{"PasskeyRegistrationError", type_};
      if (code_) parts.push_back(*code_);
      if (field_) parts.push_back(*field_);
      return parts;
    }
    case PasskeyRegistrationErrorCase::challengeExpired:
      return {"PasskeyRegistrationAPIError", "challengeExpired"};
    case PasskeyRegistrationErrorCase::malformedChallenge:
      return {"DevicePasskeyRegistrationError", "malformedChallenge"};
  }
  return {"PasskeyRegistrationError"};
}

std::string PasskeyRegistrationError::description() const {
  std::string text = Error::description();
  if (kind() == PasskeyRegistrationErrorCase::refused) {
    text += "(type: " + type_;
    if (code_) text += ", code: " + *code_;
    if (field_) text += ", field: " + *field_;
    text += ")";
  }
  return text;
}

}  // namespace kavori
