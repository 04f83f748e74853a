#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ReportingLevel.hpp"
#include "platform/ReportingValue.hpp"

namespace kavori {

// One event as a program hands it to the reporting client, and as the
// before-send filter sees it (its tags then include the scope's).
struct ReportingEvent {
  ReportingLevel level = ReportingLevel::error;
  std::string message;
  // Events with the same fingerprint are grouped as one issue by the service.
  std::vector<std::string> fingerprint;
  std::map<std::string, std::string> tags;
  ReportingData extra;

  bool operator==(const ReportingEvent&) const = default;
};

}  // namespace kavori
