#pragma once

#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class StepViewModuleErrorCase {
  // The module's file is missing or is no library that can be loaded here.
  cannotLoad,
  // The library has no step view entry.
  noEntry,
  // The module was built for another version of the interface.
  otherVersion,
  // The module loaded but cannot show a view (no display, no toolkit).
  cannotShow,
};

// Why the step view cannot be shown; the request then ends as failed.
class StepViewModuleError final : public CaseError<StepViewModuleError, StepViewModuleErrorCase> {
 public:
  StepViewModuleError(StepViewModuleErrorCase c, std::string detail)
      : CaseError(c), detail_(std::move(detail)) {}

  static std::string_view caseName(StepViewModuleErrorCase c);
  std::string description() const override { return detail_; }

 private:
  std::string detail_;
};

}  // namespace kavori
