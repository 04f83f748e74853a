#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/Date.hpp"

namespace kavori {

// One metric value, as the before-send metric filter sees it: its attributes
// then include the scope's and the client's own.
struct ReportingMetric {
  enum class Kind { counter, distribution };

  Kind kind = Kind::counter;
  std::string name;
  // A counter's increment, or one measured value of a distribution.
  double value = 1;
  // The wire name of the value's unit ("millisecond"), if it has one.
  std::optional<std::string> unit;
  std::map<std::string, std::string> attributes;
  // When it was recorded; set by the client.
  std::optional<Date> timestamp;

  bool operator==(const ReportingMetric&) const = default;
};

}  // namespace kavori
