#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kavori {

// The case whose raw value is exactly `text`, for the enumerations whose raw
// values leave the Mac.
template <class Enumeration>
std::optional<Enumeration> caseWithRawValue(const std::vector<Enumeration>& cases,
                                            std::string_view text) {
  for (const Enumeration value : cases) {
    if (rawValue(value) == text) return value;
  }
  return std::nullopt;
}

}  // namespace kavori
