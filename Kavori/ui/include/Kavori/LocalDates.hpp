#pragma once

#include <memory>
#include <string>

#include "platform/Date.hpp"

namespace kavori {

// Dates as the person reads them: in their locale and time zone, in the
// wording of the locale's own data (ICU). Made once per locale; formatting
// is cheap. Use it on one thread.
class LocalDates {
 public:
  // `locale` as the host names it ("en_US"), `timeZone` a zone of the zone
  // database ("Europe/Berlin"); an unknown zone counts as UTC.
  LocalDates(const std::string& locale, const std::string& timeZone);
  ~LocalDates();
  LocalDates(LocalDates&&) noexcept;
  LocalDates& operator=(LocalDates&&) noexcept;

  // `date` seen from `now`, in words with the unit written out: "now",
  // "5 minutes ago", "yesterday", "last week", "in 3 hours". The unit is the
  // largest of years, months, weeks, days, hours, minutes and seconds that
  // counts at least one whole step between the two in the time zone's
  // calendar.
  std::string relative(Date date, Date now) const;
  // The hour and the minute with the locale's own digits and day-period
  // marker: "3:45 PM" (with a narrow no-break space) in en_US, "15:45" in de_DE.
  std::string time(Date date) const;
  // The full name of the date's weekday: "Thursday".
  std::string weekday(Date date) const;

 private:
  struct Formatters;
  std::unique_ptr<Formatters> formatters_;
};

}  // namespace kavori
