#include "Kavori/UIStrings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Kavori/DetailedDiagnosticsPresentation.hpp"
#include "Kavori/SettingsPresentation.hpp"
#include "Kavori/UpdateLinePresentation.hpp"

namespace kavori {
namespace {

TEST(UIStrings, FillsEachPlaceholderOnceWithItsValue) {
  const UIStrings english;
  struct Row {
    std::string source;
    std::vector<std::string> values;
    std::string shown;
  };
  const std::vector<Row> rows = {
      {"Copied", {}, "Copied"},
      {"On %1", {"Ann’s ThinkPad"}, "On Ann’s ThinkPad"},
      {"Turns off %1 at %2", {"Friday", "4:45"}, "Turns off Friday at 4:45"},
      // A value is shown as it is, even one that looks like a placeholder.
      {"On %1", {"box %2 %1"}, "On box %2 %1"},
      {"%2, %1", {"a", "b"}, "b, a"},
      // Without its value, and where no digit follows, the text stays.
      {"%1 and %2", {"a"}, "a and %2"},
      {"100% sure, %", {"a"}, "100% sure, %"},
      {"Up to date, version %1", {""}, "Up to date, version "},
  };
  for (const Row& row : rows) {
    std::string shown;
    switch (row.values.size()) {
      case 0:
        shown = english(row.source);
        break;
      case 1:
        shown = english(row.source, {row.values[0]});
        break;
      default:
        shown = english(row.source, {row.values[0], row.values[1]});
    }
    EXPECT_EQ(shown, row.shown) << row.source;
  }
}

// The settings page's texts are whole keys of the string table, their values
// put where the language's text puts them.
TEST(UIStrings, TheSettingsPageLooksEachTextUpWhole) {
  const std::map<std::string, std::string, std::less<>> german = {
      {"Synced %1", "Synchronisiert: %1"},
      {"On %1", "Auf %1"},
      {"This computer", "Dieser Computer"},
      {"Turns off %1 at %2", "Endet %1 um %2"},
      {"Up to date, version %1", "Aktuell, Version %1"},
      {"Check for updates", "Nach Updates suchen"},
  };
  const UIStrings texts([&](std::string_view source) {
    const auto found = german.find(source);
    return found == german.end() ? std::string(source) : found->second;
  });
  const LocalDates dates("de_DE", "Europe/Berlin");
  const Date now = Date::fromTimeIntervalSince1970(1767368700.0);

  SettingsSnapshot snapshot;
  snapshot.lastSynced = now.addingTimeInterval(-300);
  const SettingsPresentation page = presentSettings(snapshot, "", now, dates, texts);
  EXPECT_EQ(page.synced, "Synchronisiert: vor 5 Minuten");
  EXPECT_EQ(page.hostName, "Dieser Computer");
  EXPECT_EQ(page.hostLine, "Auf Dieser Computer");

  EXPECT_EQ(
      detailedDiagnosticsEndsText(DetailedDiagnosticsSwitch::EndsOn::aLaterDay, now, dates, texts),
      "Endet Freitag um 16:45");

  const UpdateLinePresentation line =
      presentUpdateLine(UpdateLine::upToDate, VersionTexts{"1.4", "1.4 (212)"}, texts);
  EXPECT_EQ(line.accessibleLabel, "Nach Updates suchen");
  EXPECT_EQ(line.accessibleValue, "Aktuell, Version 1.4");
}

}  // namespace
}  // namespace kavori
