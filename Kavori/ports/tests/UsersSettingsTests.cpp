#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Kavori/UsersSettings.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using Command = UsersSettings::Command;

// Finds only the programs named in `installed`, in /usr/bin.
UsersSettings::FindProgram installed(std::set<std::string> names) {
  return [names](std::string_view name) -> std::optional<std::filesystem::path> {
    if (!names.contains(std::string(name))) return std::nullopt;
    return std::filesystem::path("/usr/bin") / name;
  };
}

TEST(UsersSettingsTest, TheSessionsDesktopComesFirstThenWhateverIsInstalled) {
  struct Row {
    std::string desktop;
    std::set<std::string> programs;
    std::optional<Command> command;
  };
  const Command gnome{"/usr/bin/gnome-control-center", {"users"}};
  const Command plasma{"/usr/bin/systemsettings", {"kcm_users"}};
  const Command plasma5{"/usr/bin/systemsettings5", {"kcm_users"}};
  const Command cinnamon{"/usr/bin/cinnamon-settings", {"user"}};
  const Command budgie{"/usr/bin/budgie-control-center", {"users"}};
  const std::set<std::string> all = {"gnome-control-center", "systemsettings", "cinnamon-settings",
                                     "budgie-control-center"};
  const std::vector<Row> rows = {
      {"GNOME", all, gnome},
      {"ubuntu:GNOME", all, gnome},
      {"KDE", all, plasma},
      {"KDE", {"systemsettings5", "gnome-control-center"}, plasma5},
      {"X-Cinnamon", all, cinnamon},
      {"Budgie:GNOME", all, budgie},
      {"Budgie:GNOME", {"gnome-control-center"}, gnome},
      // Nothing of the session's own: whatever is there serves.
      {"XFCE", {"systemsettings"}, plasma},
      {"", {"cinnamon-settings"}, cinnamon},
      {"KDE", {}, std::nullopt},
      {"", {"gnome-control-center-but-not-quite"}, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(UsersSettings::command(row.desktop, installed(row.programs)), row.command)
        << row.desktop;
  }
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UsersSettingsTest, OpeningStartsTheProgramWithItsArgumentsAndNoShell) {
  testing::TempDir temp;
  const auto program = temp.path() / "gnome-control-center";
  // Notes its arguments one a line, then its note appears whole.
  std::ofstream(program)
      << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.ran\"\n";
  ::chmod(program.c_str(), 0755);
  const ScopedVariable desktop("XDG_CURRENT_DESKTOP", "GNOME");
  const ScopedVariable path("PATH", temp.path().string() + ":/usr/bin:/bin");

  UsersSettings::open();
  const auto note = program.string() + ".ran";
  // Real time only so that a broken start fails instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(note) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(note);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "users\n");
}

}  // namespace
}  // namespace kavori
