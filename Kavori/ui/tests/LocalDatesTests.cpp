#include "Kavori/LocalDates.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavori {
namespace {

// 2026-01-01 15:45 in Berlin (14:45 UTC), a Thursday.
const Date afternoon = Date::fromTimeIntervalSince1970(1767278700.0);

Date before(Date date, TimeInterval seconds) {
  return date.addingTimeInterval(-seconds);
}

TEST(LocalDates, RelativeWordingTakesTheLargestWholeUnitAndTheLocalesNamedForms) {
  const LocalDates english("en_US", "Europe/Berlin");
  const LocalDates german("de_DE", "Europe/Berlin");
  struct Row {
    TimeInterval ago;
    std::string english;
    std::string german;
  };
  const std::vector<Row> rows = {
      {0, "now", "jetzt"},
      {0.6, "now", "jetzt"},
      {42, "42 seconds ago", "vor 42 Sekunden"},
      {60, "1 minute ago", "vor 1 Minute"},
      {5 * 60 + 59, "5 minutes ago", "vor 5 Minuten"},
      {23 * 3600, "23 hours ago", "vor 23 Stunden"},
      // A day and more counts by days, whatever the hours.
      {25 * 3600, "yesterday", "gestern"},
      {3 * 86400, "3 days ago", "vor 3 Tagen"},
      {8 * 86400, "last week", "letzte Woche"},
      {40 * 86400, "last month", "letzten Monat"},
      {400 * 86400, "last year", "letztes Jahr"},
      // A clock set back: the sync lies ahead.
      {-3 * 3600, "in 3 hours", "in 3 Stunden"},
  };
  for (const Row& row : rows) {
    const Date date = before(afternoon, row.ago);
    EXPECT_EQ(english.relative(date, afternoon), row.english) << row.ago;
    EXPECT_EQ(german.relative(date, afternoon), row.german) << row.ago;
  }
}

TEST(LocalDates, TimeAndWeekdayFollowTheLocaleAndTheTimeZone) {
  // en_US writes a narrow no-break space before the day period.
  EXPECT_EQ(LocalDates("en_US", "Europe/Berlin").time(afternoon), "3:45\u202FPM");
  EXPECT_EQ(LocalDates("en_US", "America/New_York").time(afternoon), "9:45\u202FAM");
  EXPECT_EQ(LocalDates("de_DE", "Europe/Berlin").time(afternoon), "15:45");
  EXPECT_EQ(LocalDates("en_GB", "Europe/London").time(afternoon), "14:45");
  EXPECT_EQ(LocalDates("en_US", "Europe/Berlin").weekday(afternoon), "Thursday");
  EXPECT_EQ(LocalDates("de_DE", "Europe/Berlin").weekday(afternoon), "Donnerstag");
  // Late on Thursday in UTC is already Friday in Tokyo.
  EXPECT_EQ(LocalDates("en_US", "Asia/Tokyo").weekday(afternoon), "Thursday");
  EXPECT_EQ(LocalDates("en_US", "Asia/Tokyo").weekday(afternoon.addingTimeInterval(36000)),
            "Friday");
  // An unknown zone counts as UTC.
  EXPECT_EQ(LocalDates("en_US", "Nowhere/Special").time(afternoon), "2:45\u202FPM");
}

}  // namespace
}  // namespace kavori
