#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class DevicePasskeyMintingErrorCase {
  // The system's random generator failed.
  randomGenerationFailed,
  // The App Attest key identifier was not standard base64.
  malformedAppleKeyId,
};

class DevicePasskeyMintingError final
    : public CaseError<DevicePasskeyMintingError, DevicePasskeyMintingErrorCase> {
 public:
  static DevicePasskeyMintingError randomGenerationFailed(std::int32_t status) {
    return DevicePasskeyMintingError(DevicePasskeyMintingErrorCase::randomGenerationFailed, status);
  }
  static DevicePasskeyMintingError malformedAppleKeyId() {
    return DevicePasskeyMintingError(DevicePasskeyMintingErrorCase::malformedAppleKeyId, 0);
  }

  static std::string_view caseName(DevicePasskeyMintingErrorCase c);

  // The generator's status, for randomGenerationFailed; 0 otherwise.
  std::int32_t status() const { return status_; }
  std::string description() const override;

  bool operator==(const DevicePasskeyMintingError& other) const {
    return kind() == other.kind() && status_ == other.status_;
  }

 private:
  // The status is a plain number: it adds nothing to the failure's name.
  DevicePasskeyMintingError(DevicePasskeyMintingErrorCase c, std::int32_t status)
      : CaseError(c, c == DevicePasskeyMintingErrorCase::randomGenerationFailed
                         ? std::variant<ErrorCase::None, ErrorCase::Nested, ErrorCase::Plain>(
                               ErrorCase::Plain{})
                         : ErrorCase::None{}),
        status_(status) {}

  std::int32_t status_;
};

}  // namespace kavori
