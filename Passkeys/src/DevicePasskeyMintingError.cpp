#include "Passkeys/DevicePasskeyMintingError.hpp"

#include <string>

namespace kavori {

std::string_view DevicePasskeyMintingError::caseName(DevicePasskeyMintingErrorCase c) {
  switch (c) {
    case DevicePasskeyMintingErrorCase::randomGenerationFailed:
      return "randomGenerationFailed";
    case DevicePasskeyMintingErrorCase::malformedAppleKeyId:
      return "malformedAppleKeyId";
  }
  return "malformedAppleKeyId";
}

std::string DevicePasskeyMintingError::description() const {
  std::string text = Error::description();
  if (kind() == DevicePasskeyMintingErrorCase::randomGenerationFailed) {
    text += "(status " + std::to_string(status_) + ")";
  }
  return text;
}

}  // namespace kavori
