/*
 * Drives OpenAtLogin over a real autostart folder in a temporary directory. Turning the switch on
 * or off passes through AutostartLoginItem to a .desktop file, and the tests compare the reported
 * status with what is on disk. Setup milestones go to a defaults file in the same directory.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "AppFoundation/UserDefaultsSetupMilestones.hpp"
#include "MacCore/AutostartLoginItem.hpp"
#include "MacCore/OpenAtLogin.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/Workspace.hpp"
#include "testing/Async.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using Status = LoginItemStatus;

// The same rules over the desktop's autostart entry.
class AutostartOpenAtLoginTest : public ::testing::Test {
 protected:
  OpenAtLogin openAtLogin(const std::filesystem::path& folder) {
    auto entry = AutostartEntry(folder, "org.kavori.app",
                                {"Kavori",
                                 "/opt/Kavori.app/Contents/MacOS/Kavori",
                                 {std::string(LaunchArgument::loginItem)}});
    auto item = std::make_shared<AutostartLoginItem>(std::move(entry), pool);
    // The date source is fixed, so the setup test can compare the recorded milestone exactly.
    return OpenAtLogin(item, milestones, [] { return Date{1}; });
  }

  // Members are destroyed in reverse order, so the context outlives the pool, whose threads may
  // still be posting to it.
  asio::io_context io;
  WorkerPool pool{1};
  testing::TempDir temp;
  std::shared_ptr<UserDefaultsSetupMilestones> milestones =
      std::make_shared<UserDefaultsSetupMilestones>(
          std::make_shared<FileUserDefaults>(temp.path() / "defaults", "org.kavori.app"));
};

TEST_F(AutostartOpenAtLoginTest, TheSwitchWritesAndRemovesTheEntry) {
  // Neither folder exists yet, so turning the switch on has to create both.
  const auto folder = temp.path() / "config" / "autostart";
  OpenAtLogin login = openAtLogin(folder);
  EXPECT_EQ(testing::runAsync(io, login.loginItem().status()), Status::notRegistered);
  EXPECT_EQ(testing::runAsync(io, login.turn(true)), Status::registered);
  EXPECT_TRUE(std::filesystem::exists(folder / "org.kavori.app.desktop"));
  EXPECT_EQ(testing::runAsync(io, login.turn(false)), Status::notRegistered);
  EXPECT_FALSE(std::filesystem::exists(folder / "org.kavori.app.desktop"));
  // Turning off what is off fails nothing.
  EXPECT_EQ(testing::runAsync(io, login.turn(false)), Status::notRegistered);
}

TEST_F(AutostartOpenAtLoginTest, AnEntryThatCannotBeWrittenIsNotAllowed) {
  // The config home is a plain file: no folder can be made in it, whoever runs.
  std::ofstream(temp.path() / "config") << "not a folder";
  OpenAtLogin login = openAtLogin(temp.path() / "config" / "autostart");
  // The blocked folder already shows in the status, before any write is tried.
  EXPECT_EQ(testing::runAsync(io, login.loginItem().status()), Status::notAllowed);
  EXPECT_EQ(testing::runAsync(io, login.turn(true)), Status::notAllowed);
  // Setup completes all the same.
  testing::runAsync(io, login.finishSetup(true));
  EXPECT_EQ(milestones->date(SetupMilestone::setupCompleted), Date{1});
}

}  // namespace
}  // namespace kavori
