#pragma once

#include <optional>
#include <string>

#include "platform/Date.hpp"
#include "platform/ReportingLevel.hpp"
#include "platform/ReportingValue.hpp"

namespace kavori {

// One entry of the trail that rides along with later events.
struct ReportingBreadcrumb {
  ReportingLevel level = ReportingLevel::info;
  std::string category;
  std::string message;
  ReportingData data;
  // When it happened; the client sets the moment it is added when absent.
  std::optional<Date> timestamp;

  bool operator==(const ReportingBreadcrumb&) const = default;
};

}  // namespace kavori
