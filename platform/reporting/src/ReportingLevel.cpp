#include "platform/ReportingLevel.hpp"

#include <array>
#include <utility>

namespace kavori {
namespace {

constexpr std::array<std::pair<ReportingLevel, std::string_view>, 5> names{{
    {ReportingLevel::debug, "debug"},
    {ReportingLevel::info, "info"},
    {ReportingLevel::warning, "warning"},
    {ReportingLevel::error, "error"},
    {ReportingLevel::fatal, "fatal"},
}};

}  // namespace

std::string_view rawValue(ReportingLevel level) {
  for (const auto& [value, name] : names) {
    if (value == level) return name;
  }
  return "error";
}

std::optional<ReportingLevel> reportingLevel(std::string_view rawValue) {
  for (const auto& [value, name] : names) {
    if (name == rawValue) return value;
  }
  return std::nullopt;
}

}  // namespace kavori
