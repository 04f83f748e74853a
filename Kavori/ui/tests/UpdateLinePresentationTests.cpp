#include "Kavori/UpdateLinePresentation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kavori {
namespace {

using Layout = UpdateLinePresentation::Layout;

UpdateLinePresentation look(Layout layout, std::string text, bool spinner, std::string label,
                            std::string value, std::string tooltip) {
  return {layout, std::move(text), spinner, std::move(label), std::move(value), std::move(tooltip)};
}

TEST(UpdateLinePresentation, EachLineHasItsTextLayoutAndAccessibleValue) {
  struct Row {
    std::optional<UpdateLine> line;
    UpdateLinePresentation withVersion;
    // The same bundle without a short version.
    UpdateLinePresentation withoutVersion;
  };
  const VersionTexts version{"1.4", "1.4 (212)"};
  const VersionTexts buildOnly{std::nullopt, " (212)"};
  const std::string check = "Check for updates";
  const std::vector<Row> rows = {
      {UpdateLine::notChecked, look(Layout::checkButton, "1.4", false, check, "1.4", "1.4 (212)"),
       look(Layout::checkButton, "", false, check, "", " (212)")},
      {UpdateLine::upToDate,
       look(Layout::checkButton, "1.4", false, check, "Up to date, version 1.4", "1.4 (212)"),
       look(Layout::checkButton, "", false, check, "Up to date, version ", " (212)")},
      {UpdateLine::couldNotCheck,
       look(Layout::checkButton, "Couldn’t check for updates", false, check,
            "Couldn’t check for updates", "1.4 (212)"),
       look(Layout::checkButton, "Couldn’t check for updates", false, check,
            "Couldn’t check for updates", " (212)")},
      {UpdateLine::checking,
       look(Layout::status, "Checking for updates…", true, "", "Checking for updates…",
            "1.4 (212)"),
       look(Layout::status, "Checking for updates…", true, "", "Checking for updates…", " (212)")},
      {UpdateLine::downloading,
       look(Layout::status, "Downloading…", true, "", "Downloading…", "1.4 (212)"),
       look(Layout::status, "Downloading…", true, "", "Downloading…", " (212)")},
      {UpdateLine::restarting,
       look(Layout::status, "Restarting…", true, "", "Restarting…", "1.4 (212)"),
       look(Layout::status, "Restarting…", true, "", "Restarting…", " (212)")},
      {UpdateLine::ready,
       look(Layout::updateButton, "Update and Restart", false, "", "Update and Restart",
            "1.4 (212)"),
       look(Layout::updateButton, "Update and Restart", false, "", "Update and Restart", " (212)")},
      // No update feed: the version with its build, nothing to press.
      {std::nullopt, look(Layout::status, "1.4 (212)", false, "", "1.4 (212)", "1.4 (212)"),
       look(Layout::status, " (212)", false, "", " (212)", " (212)")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line ? static_cast<int>(*row.line) : -1);
    EXPECT_EQ(presentUpdateLine(row.line, version), row.withVersion);
    EXPECT_EQ(presentUpdateLine(row.line, buildOnly), row.withoutVersion);
  }
}

// What is announced of the lines shown one after another; the page is
// hidden and shown again before the entry `hideBefore`.
std::vector<std::string> announced(const std::vector<std::optional<UpdateLine>>& lines,
                                   std::size_t hideBefore = SIZE_MAX) {
  UpdateLineAnnouncement announcement;
  std::vector<std::string> spoken;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == hideBefore) announcement.hidden();
    if (const auto text = announcement.shown(lines[i])) spoken.push_back(*text);
  }
  return spoken;
}

TEST(UpdateLineAnnouncement, OnlyACheckEndingUpToDateIsSpoken) {
  using L = UpdateLine;
  const std::vector<std::string> upToDate = {"Up to date"};
  EXPECT_EQ(announced({L::notChecked, L::checking, L::upToDate}), upToDate);
  EXPECT_EQ(announced({L::upToDate, L::checking, L::upToDate}), upToDate);
  // The same line again says nothing more.
  EXPECT_EQ(announced({L::checking, L::upToDate, L::upToDate}), upToDate);
  EXPECT_EQ(announced({L::checking, L::couldNotCheck}), std::vector<std::string>{});
  EXPECT_EQ(announced({L::checking, L::downloading, L::ready}), std::vector<std::string>{});
  EXPECT_EQ(announced({L::notChecked, L::upToDate}), std::vector<std::string>{});
  // As first shown, nothing.
  EXPECT_EQ(announced({L::upToDate}), std::vector<std::string>{});
  // The page went while the check ran: shown again, the result is a first.
  EXPECT_EQ(announced({L::checking, L::upToDate}, 1), std::vector<std::string>{});
  EXPECT_EQ(announced({std::nullopt, L::upToDate}), std::vector<std::string>{});
}

}  // namespace
}  // namespace kavori
