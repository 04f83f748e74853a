#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppFoundation/DeviceFact.hpp"
#include "AppFoundation/FailureCase.hpp"
#include "platform/Date.hpp"

namespace kavori {

// One device fact as it is reported: a breadcrumb (or, with a failure, an
// error event) and its metrics.
struct FactRecord {
  std::string category;
  // The breadcrumb's or event's message.
  std::string name;
  // The metrics' key; without one the fact makes no metrics.
  std::optional<std::string> countKey;
  // Breadcrumb data, event tags and metric attributes.
  std::map<std::string, std::string> attributes;
  // Measured intervals, in order: (name, seconds).
  std::vector<std::pair<std::string, TimeInterval>> spans;
  // Present only for a fact that is reported as an error event.
  std::optional<FailureCase> failure;

  bool operator==(const FactRecord&) const = default;

  static FactRecord of(const DeviceFact& fact);
};

}  // namespace kavori
