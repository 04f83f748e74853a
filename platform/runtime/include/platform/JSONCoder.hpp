#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kavori {

// Writes JSON the way the platform's JSON coder does by default: compact,
// members in the order given, "/" escaped as "\/", other escapes as short as
// JSON allows, non-ASCII text as is, and numbers in their shortest form that
// reads back to the same value (a whole double has no ".0").
std::string encodePlatformJSON(const nlohmann::ordered_json& value);

// Appends `text` as a JSON string as the platform's coder writes it: quote,
// backslash and control characters escaped, non-ASCII as is, and "/" as "\/"
// unless the coder was told not to escape slashes (texts that are signed,
// such as a proof's claims, are written without).
enum class JSONSlashes { escaped, unescaped };
void appendJSONString(std::string& out, std::string_view text,
                      JSONSlashes slashes = JSONSlashes::escaped);

}  // namespace kavori
