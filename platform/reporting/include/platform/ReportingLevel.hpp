#pragma once

#include <optional>
#include <string_view>

namespace kavori {

// How serious a reported event or breadcrumb is. The raw values are the
// wire names.
enum class ReportingLevel { debug, info, warning, error, fatal };

std::string_view rawValue(ReportingLevel level);
// Nothing for a text that is not exactly one of the raw values.
std::optional<ReportingLevel> reportingLevel(std::string_view rawValue);

}  // namespace kavori
