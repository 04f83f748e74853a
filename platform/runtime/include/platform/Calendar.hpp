#pragma once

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

 private:
  struct Zone;
  std::string identifier_;
  std::shared_ptr<const Zone> zone_;
};

}  // namespace kavori
