#pragma once

#include <string>
#include <string_view>

namespace kavori {

// Removes white space and line breaks (Unicode separators, tab, line feed to
// carriage return, next line) from both ends of UTF-8 text.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points beyond U+10FFFF).
bool isValidUTF8(std::string_view text);

// The first user-perceived character of UTF-8 text: a whole extended grapheme
// cluster, so a combining accent, a skin-tone modifier or a joined emoji
// sequence stays with its base. Empty for empty text.
std::string firstCharacter(std::string_view text);

// UTF-8 text upper-cased with the full case mapping of the root locale: one
// letter may become several ("ß" gives "SS"), and no language's rules apply
// (no Turkish dotted capital I).
std::string uppercased(std::string_view text);

}  // namespace kavori
