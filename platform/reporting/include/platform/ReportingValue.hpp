#pragma once

#include <map>
#include <string>
#include <variant>

namespace kavori {

// A value of an event's extra data or of a breadcrumb's data: a text or a
// number.
using ReportingValue = std::variant<std::string, double>;
using ReportingData = std::map<std::string, ReportingValue>;

}  // namespace kavori
