#include "platform/CryptoKitError.hpp"

namespace kavori {

std::string_view CryptoKitError::caseName(CryptoKitErrorCase c) {
  switch (c) {
    case CryptoKitErrorCase::incorrectKeySize:
      return "incorrectKeySize";
    case CryptoKitErrorCase::incorrectParameterSize:
      return "incorrectParameterSize";
    case CryptoKitErrorCase::invalidParameter:
      return "invalidParameter";
    case CryptoKitErrorCase::authenticationFailure:
      return "authenticationFailure";
    case CryptoKitErrorCase::underlyingCoreCryptoError:
      return "underlyingCoreCryptoError";
  }
  return "underlyingCoreCryptoError";
}

std::string CryptoKitError::description() const {
  std::string text = Error::description();
  if (kind() == CryptoKitErrorCase::underlyingCoreCryptoError) {
    text += "(" + std::to_string(code_) + ")";
  }
  if (!detail_.empty()) text += ": " + detail_;
  return text;
}

}  // namespace kavori
