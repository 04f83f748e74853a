#include "Kavori/DetailedDiagnosticsPresentation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kavori {
namespace {

using EndsOn = DetailedDiagnosticsSwitch::EndsOn;

// Friday 2026-01-02 16:45 in Berlin.
const Date until = Date::fromTimeIntervalSince1970(1767368700.0);

TEST(DetailedDiagnosticsPresentation, TheEndsLineNamesTheDayOnlyWhenItIsNotTodayOrTomorrow) {
  const LocalDates english("en_US", "Europe/Berlin");
  EXPECT_EQ(detailedDiagnosticsEndsText(EndsOn::today, until, english),
            "Turns off at 4:45\u202FPM");
  EXPECT_EQ(detailedDiagnosticsEndsText(EndsOn::tomorrow, until, english),
            "Turns off tomorrow at 4:45\u202FPM");
  EXPECT_EQ(detailedDiagnosticsEndsText(EndsOn::aLaterDay, until, english),
            "Turns off Friday at 4:45\u202FPM");
  // The time and the weekday are the person's; the words are the app's.
  const LocalDates german("de_DE", "America/New_York");
  EXPECT_EQ(detailedDiagnosticsEndsText(EndsOn::aLaterDay, until, german),
            "Turns off Freitag at 10:45");
}

TEST(DetailedDiagnosticsPresentation, TheRowFollowsTheSwitchAndMarksOnlyTheShownCodeAsCopied) {
  const LocalDates english("en_US", "Europe/Berlin");
  const auto on = DetailedDiagnosticsSwitch::turnedOn(EndsOn::tomorrow, until, "ABCD-EF23");

  const auto notOffered =
      presentDetailedDiagnostics(DetailedDiagnosticsSwitch::notOffered(), std::nullopt, english);
  EXPECT_EQ(notOffered, DetailedDiagnosticsPresentation{});

  const auto off = presentDetailedDiagnostics(DetailedDiagnosticsSwitch::turnedOff(),
                                              std::string("ABCD-EF23"), english);
  EXPECT_TRUE(off.offered);
  EXPECT_FALSE(off.on);
  EXPECT_FALSE(off.copied);
  EXPECT_EQ(off.endsText, "");

  const auto shown = presentDetailedDiagnostics(on, std::nullopt, english);
  EXPECT_TRUE(shown.offered);
  EXPECT_TRUE(shown.on);
  EXPECT_EQ(shown.endsText, "Turns off tomorrow at 4:45\u202FPM");
  EXPECT_EQ(shown.reference, "ABCD-EF23");
  EXPECT_FALSE(shown.copied);
  EXPECT_TRUE(presentDetailedDiagnostics(on, std::string("ABCD-EF23"), english).copied);
  // A mark left from an earlier period's code is no mark for this one.
  EXPECT_FALSE(presentDetailedDiagnostics(on, std::string("ZZZZ-9999"), english).copied);
}

}  // namespace
}  // namespace kavori
