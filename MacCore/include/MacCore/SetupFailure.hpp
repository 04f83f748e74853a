#pragma once

#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class SetupFailureCase {
  // The first passkey pass ended with the server refusing this device's
  // attestation.
  securityLowered,
};

// A failure that setup itself finds and reports as its ceremony's.
class SetupFailure final : public CaseError<SetupFailure, SetupFailureCase> {
 public:
  explicit SetupFailure(SetupFailureCase c) : CaseError(c) {}
  static SetupFailure securityLowered() { return SetupFailure(SetupFailureCase::securityLowered); }
  static std::string_view caseName(SetupFailureCase) { return "securityLowered"; }
};

}  // namespace kavori
