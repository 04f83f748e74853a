#pragma once

#include <string>

#include "AppFoundation/ReportMoment.hpp"

namespace kavori {

// One report of a detailed-diagnostics period, its text already scrubbed.
struct DiagnosticsReport {
  // The reference code of the period the report belongs to.
  std::string reference;
  ReportMoment moment;
  std::string text;

  bool operator==(const DiagnosticsReport&) const = default;
};

}  // namespace kavori
