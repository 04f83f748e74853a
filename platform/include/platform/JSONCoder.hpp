#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kavori {

// Writes JSON the way the platform's JSON coder does by default: compact,
// members in the order given, "/" escaped as "\/", other escapes as short as
// JSON allows, non-ASCII text as is, and numbers in their shortest form that
// reads back to the same value (a whole double has no ".0").
std::string encodePlatformJSON(const nlohmann::ordered_json& value);

}  // namespace kavori
