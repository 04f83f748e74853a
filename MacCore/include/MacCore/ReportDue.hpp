#pragma once

#include <string>

#include "AppFoundation/ReportMoment.hpp"
#include "platform/Date.hpp"

namespace kavori {

// A detailed-diagnostics report that has fallen due: which one, of which
// period, and the time it covers.
struct ReportDue {
  ReportMoment moment;
  std::string reference;
  Date since;
  Date until;

  bool operator==(const ReportDue&) const = default;
};

}  // namespace kavori
