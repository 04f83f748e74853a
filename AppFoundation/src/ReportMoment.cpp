/*
 * Converts report moments to and from their raw text; parsing walks the list of cases and compares
 * each one's text, so a case left out of that list cannot be parsed.
 */
#include "AppFoundation/ReportMoment.hpp"

#include "RawValues.hpp"

namespace kavori {

std::string_view rawValue(ReportMoment value) {
  switch (value) {
    case ReportMoment::opening:
      return "opening";
    case ReportMoment::closing:
      return "closing";
  }
  return {};
}

std::optional<ReportMoment> reportMoment(std::string_view rawValue) {
  return caseWithRawValue(allReportMoments(), rawValue);
}

const std::vector<ReportMoment>& allReportMoments() {
  static const std::vector<ReportMoment> cases{ReportMoment::opening, ReportMoment::closing};
  return cases;
}

}  // namespace kavori
