#pragma once

#include <optional>
#include <string_view>

#include "platform/Date.hpp"

namespace kavori {

// An RFC 3339 internet date-time: "2024-05-01T12:30:45Z", with an optional
// fraction of a second ("12:30:45.123Z") and a "Z" or a numeric offset
// ("+02:00"). Nothing for anything else: a missing part (no seconds, no
// zone), another separator, a value out of range (month 13, February 30,
// hour 24, offset hour 24), trailing text. "T" and "Z" may be lower case, as
// RFC 3339 allows; a leap second (:60) is the second after :59.
std::optional<Date> parseInternetDateTime(std::string_view text);

}  // namespace kavori
