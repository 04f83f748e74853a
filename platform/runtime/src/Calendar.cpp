#include "platform/Calendar.hpp"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>

namespace kavori {

struct Calendar::Zone {
  std::unique_ptr<const icu::TimeZone> zone;
};

Calendar::Calendar(const std::string& timeZoneIdentifier) : identifier_(timeZoneIdentifier) {
  auto zone = std::make_shared<Zone>();
  // ICU answers an unknown name with its "Etc/Unknown" zone, which is UTC.
  zone->zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneIdentifier)));
  zone_ = std::move(zone);
}

namespace {

// The day's number in the zone's local time, counted from 1970-01-01.
double localDay(const icu::TimeZone& zone, Date date) {
  const UDate milliseconds = date.timeIntervalSince1970() * 1000.0;
  int32_t raw = 0;
  int32_t daylight = 0;
  UErrorCode status = U_ZERO_ERROR;
  zone.getOffset(milliseconds, false, raw, daylight, status);
  if (U_FAILURE(status)) raw = daylight = 0;
  return std::floor((milliseconds + raw + daylight) / 86400000.0);
}

}  // namespace

bool Calendar::isDateInSameDay(Date a, Date b) const {
  return localDay(*zone_->zone, a) == localDay(*zone_->zone, b);
}

std::int64_t Calendar::daysBetweenStartsOfDay(Date from, Date to) const {
  return static_cast<std::int64_t>(localDay(*zone_->zone, to) - localDay(*zone_->zone, from));
}

}  // namespace kavori
