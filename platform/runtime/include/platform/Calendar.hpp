#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Date.hpp"

namespace kavori {

// The Gregorian calendar in one time zone: which points in time fall on the
// same calendar day there. Cheap to copy; safe to share between threads.
class Calendar {
 public:
  // `timeZoneIdentifier` names a zone of the zone database ("Europe/Berlin");
  // an unknown name counts as UTC.
  explicit Calendar(const std::string& timeZoneIdentifier);

  const std::string& timeZoneIdentifier() const { return identifier_; }

  // Whether both fall on the same day of this calendar's time zone.
  bool isDateInSameDay(Date a, Date b) const;
  // Whole days from the start of the day of `from` to the start of the day
  // of `to` in this calendar's time zone (negative when `to` falls on an
  // earlier day). A day that a clock change shortens or lengthens counts as
  // one all the same.
  std::int64_t daysBetweenStartsOfDay(Date from, Date to) const;

 private:
  struct Zone;
  std::string identifier_;
  std::shared_ptr<const Zone> zone_;
};

}  // namespace kavori
