#pragma once

#include <optional>
#include <string>

#include "MacCore/ReportDue.hpp"
#include "platform/Date.hpp"

namespace kavori {

// One detailed-diagnostics period as it is stored. It ends at the earlier of
// `startedAt` + one day and `until`.
struct DetailedDiagnosticsPeriod {
  Date startedAt;
  // Planned end: one day after the start, or the moment it was turned off.
  Date until;
  // "XXXX-XXXX", shown to the person and carried by every report.
  std::string reference;
  bool openingReportTaken = false;
  bool turnedOff = false;
  // A report owed before anything else: the closing report of the period
  // this one replaced.
  std::optional<ReportDue> owed;

  bool operator==(const DetailedDiagnosticsPeriod&) const = default;
};

}  // namespace kavori
