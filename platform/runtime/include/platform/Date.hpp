#pragma once

#include <compare>
#include <string>

namespace kavori {

// A span of time in seconds, as the platform counts it.
using TimeInterval = double;

// A point in time: seconds since 2001-01-01 00:00:00 UTC (the platform's
// reference date), as a double. This is the number the platform's JSON coder
// writes for a date.
struct Date {
  static constexpr double secondsFrom1970To2001 = 978307200.0;
  static constexpr double distantPastSinceReferenceDate = -63114076800.0;

  double timeIntervalSinceReferenceDate = 0;

  static constexpr Date fromTimeIntervalSince1970(double seconds) {
    return Date{seconds - secondsFrom1970To2001};
  }
  static constexpr Date distantPast() { return Date{distantPastSinceReferenceDate}; }

  constexpr double timeIntervalSince1970() const {
    return timeIntervalSinceReferenceDate + secondsFrom1970To2001;
  }
  constexpr TimeInterval timeIntervalSince(Date other) const {
    return timeIntervalSinceReferenceDate - other.timeIntervalSinceReferenceDate;
  }
  constexpr Date addingTimeInterval(TimeInterval interval) const {
    return Date{timeIntervalSinceReferenceDate + interval};
  }

  constexpr auto operator<=>(const Date&) const = default;
};

// ISO 8601 in UTC with a "Z" and whole seconds ("2026-12-21T13:36:00Z").
std::string iso8601(Date date);

}  // namespace kavori
