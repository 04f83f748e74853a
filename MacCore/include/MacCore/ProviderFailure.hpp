#pragma once

#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class ProviderFailureCase { selectionChanged };

// The one failure the provider raises itself: what the answer was about to
// sign no longer agrees with what the computer holds (the choice names no
// offered passkey, a picked identity carries other bytes than its stored
// credential, or the session or the row changed meanwhile).
class ProviderFailure final : public CaseError<ProviderFailure, ProviderFailureCase> {
 public:
  static ProviderFailure selectionChanged() { return {}; }

  static std::string_view caseName(ProviderFailureCase) { return "selectionChanged"; }
  std::string description() const override {
    return "the passkey chosen no longer agrees with what this computer holds";
  }

  bool operator==(const ProviderFailure&) const { return true; }

 private:
  ProviderFailure() : CaseError(ProviderFailureCase::selectionChanged) {}
};

}  // namespace kavori
