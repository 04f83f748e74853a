#pragma once

#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class SystemPasskeySheetFailureCase {
  // A sheet of this object is already showing.
  alreadyShowing,
  // The answer had no authenticator data or no signature.
  incompleteAssertion,
};

class SystemPasskeySheetFailure final
    : public CaseError<SystemPasskeySheetFailure, SystemPasskeySheetFailureCase> {
 public:
  explicit SystemPasskeySheetFailure(SystemPasskeySheetFailureCase c) : CaseError(c) {}
  static std::string_view caseName(SystemPasskeySheetFailureCase c) {
    return c == SystemPasskeySheetFailureCase::alreadyShowing ? "alreadyShowing"
                                                              : "incompleteAssertion";
  }
  bool operator==(const SystemPasskeySheetFailure& other) const { return kind() == other.kind(); }
};

}  // namespace kavori
