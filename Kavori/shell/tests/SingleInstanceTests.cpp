#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Kavori/AppLog.hpp"
#include "Kavori/LaunchKind.hpp"
#include "Kavori/SingleInstance.hpp"
#include "platform/FileUserDefaults.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using testing::ChildProcess;

// Starts of the app in a temporary home, each a process of its own running
// the shell's launch classification and claim.
class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest() {
    ::setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (temp.path() / "data").c_str(), 1);
  }

  std::unique_ptr<ChildProcess> start(std::vector<std::string> arguments = {}) const {
    arguments.insert(arguments.begin(), {"start", folder.string()});
    return std::make_unique<ChildProcess>(KAVORI_SHELL_UNDER_TEST, arguments);
  }
  FileUserDefaults appDefaults() const {
    return FileUserDefaults(UserDirectories::fromEnvironment().kavoriConfig(), AppLog::subsystem);
  }

  testing::TempDir temp;
  std::filesystem::path folder = temp.path() / "run" / "kavori";
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsKindToTheRunningAppAndEnds) {
  const auto app = start();
  ASSERT_EQ(app->readLine(), "running byThePerson");

  struct Later {
    std::vector<std::string> arguments;
    bool afterAnUpdate;
    const char* kind;
  };
  const std::vector<Later> starts = {
      {{}, false, "byThePerson"},
      {{"--login-item"}, false, "atLogin"},
      {{"--background"}, false, "byThePerson"},
      {{"--activate"}, false, "byThePerson"},
      {{"--login-item"}, true, "afterAnUpdate"},
  };
  for (const Later& later : starts) {
    if (later.afterAnUpdate) appDefaults().set(std::string(LaunchKind::startedByUpdateKey), true);
    const auto second = start(later.arguments);
    EXPECT_EQ(second->readLine(), "handed over " + std::string(later.kind));
    EXPECT_EQ(second->wait(), 0);
    EXPECT_EQ(app->readLine(), "reopened " + std::string(later.kind));
    EXPECT_FALSE(appDefaults().object(std::string(LaunchKind::startedByUpdateKey)))
        << "the later start consumed the flag too";
  }

  // Only the person can reach the app's socket.
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder / SingleInstance::socketName).c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SingleInstanceTest, ASocketLeftByAKilledAppIsReplacedByTheNextStart) {
  {
    const auto killed = start();
    ASSERT_EQ(killed->readLine(), "running byThePerson");
    ASSERT_EQ(::kill(killed->pid(), SIGKILL), 0);
    EXPECT_EQ(killed->wait(), 128 + SIGKILL);
  }
  const auto socket = folder / SingleInstance::socketName;
  ASSERT_TRUE(std::filesystem::exists(socket)) << "the killed app left its socket";

  const auto next = start({"--login-item"});
  EXPECT_EQ(next->readLine(), "running atLogin") << "the next start waited for a dead app";
  const auto later = start();
  EXPECT_EQ(later->readLine(), "handed over byThePerson");
  EXPECT_EQ(next->readLine(), "reopened byThePerson");
}

TEST_F(SingleInstanceTest, AnAppThatEndedNormallyLeavesTheWayFree) {
  {
    const auto ended = start();
    ASSERT_EQ(ended->readLine(), "running byThePerson");
    ended->closeInput();
    EXPECT_EQ(ended->wait(), 0);
  }
  const auto next = start();
  EXPECT_EQ(next->readLine(), "running byThePerson");
}

TEST(SingleInstanceFolderTest, TheSessionsRuntimeFolderWhenItNamesAnAbsoluteOne) {
  const UserDirectories directories{"/home/ada/.local/share", "/home/ada/.config"};
  EXPECT_EQ(SingleInstance::folderIn(directories, "/run/user/1000"), "/run/user/1000/kavori");
  EXPECT_EQ(SingleInstance::folderIn(directories, nullptr), "/home/ada/.local/share/kavori/run");
  EXPECT_EQ(SingleInstance::folderIn(directories, "relative"), "/home/ada/.local/share/kavori/run");
  EXPECT_EQ(SingleInstance::folderIn(directories, ""), "/home/ada/.local/share/kavori/run");
}

TEST(SingleInstanceFolderTest, APathTooLongForASocketIsRefusedWithAClearError) {
  testing::TempDir temp;
  const auto folder = temp.path() / std::string(120, 'x');
  try {
    (void)SingleInstance::claim(folder, AppStart::byThePerson);
    FAIL() << "claimed a socket it cannot bind";
  } catch (const SingleInstanceError& e) {
    EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kavori
