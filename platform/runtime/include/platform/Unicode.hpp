#pragma once

#include <string>
#include <string_view>

namespace kavori {

// Removes white space and line breaks (Unicode separators, tab, line feed to
// carriage return, next line) from both ends of UTF-8 text.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

}  // namespace kavori
