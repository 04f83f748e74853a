#pragma once

#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class StandInWindowErrorCase {
  // The window could not be made (no display, a view that did not load).
  cannotShow,
};

// A window of the app's own, standing in for one of the system's, that could
// not be shown.
class StandInWindowError final : public CaseError<StandInWindowError, StandInWindowErrorCase> {
 public:
  explicit StandInWindowError(std::string detail)
      : CaseError(StandInWindowErrorCase::cannotShow), detail_(std::move(detail)) {}
  static std::string_view caseName(StandInWindowErrorCase) { return "cannotShow"; }
  std::string description() const override { return Error::description() + ": " + detail_; }

 private:
  std::string detail_;
};

}  // namespace kavori
