#pragma once

#include "AppFoundation/DiagnosticsReport.hpp"

namespace kavori {

// Sends detailed-diagnostics reports at once; the sharing switch does not hold
// them back. Never fails.
class DetailedDiagnosticsReports {
 public:
  virtual ~DetailedDiagnosticsReports() = default;

  virtual void report(const DiagnosticsReport& report) noexcept = 0;
};

}  // namespace kavori
