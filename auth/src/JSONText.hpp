#pragma once

#include <string>
#include <string_view>

namespace kavori::json_text {

// Appends `text` as a JSON string the way the platform's encoder writes it
// with slashes left unescaped: quote, backslash and control characters are
// escaped, everything else (also "/" and non-ASCII UTF-8) stands as it is.
void appendString(std::string& out, std::string_view text);

}  // namespace kavori::json_text
