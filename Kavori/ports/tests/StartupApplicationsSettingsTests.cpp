#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Kavori/StartupApplicationsSettings.hpp"

namespace kavori {
namespace {

using Command = StartupApplicationsSettings::Command;

StartupApplicationsSettings::FindProgram installed(std::set<std::string> names) {
  return [names](std::string_view name) -> std::optional<std::filesystem::path> {
    if (!names.contains(std::string(name))) return std::nullopt;
    return std::filesystem::path("/usr/bin") / name;
  };
}

TEST(StartupApplicationsSettingsTest, EachDesktopOpensItsOwnPageAndNoneMeansNoButton) {
  struct Row {
    std::string desktop;
    std::set<std::string> programs;
    std::optional<Command> command;
  };
  const Command gnome{"/usr/bin/gnome-session-properties", {}};
  const Command plasma{"/usr/bin/systemsettings", {"kcm_autostart"}};
  const Command xfce{"/usr/bin/xfce4-session-settings", {}};
  const Command mate{"/usr/bin/mate-session-properties", {}};
  const std::set<std::string> all = {"gnome-session-properties", "systemsettings",
                                     "xfce4-session-settings", "mate-session-properties"};
  const std::vector<Row> rows = {
      {"ubuntu:GNOME", all, gnome},
      {"KDE", all, plasma},
      {"XFCE", all, xfce},
      {"MATE", all, mate},
      // The user-accounts page of GNOME's control center is no startup page.
      {"GNOME", {"gnome-control-center"}, std::nullopt},
      {"GNOME", {"xfce4-session-settings"}, xfce},
      {"", {}, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(StartupApplicationsSettings::command(row.desktop, installed(row.programs)),
              row.command)
        << row.desktop;
  }
}

}  // namespace
}  // namespace kavori
