// The built app, run whole in a temporary home: its launch, the hand-over of
// a later start and its quit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Kavori/SingleInstance.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path app = KAVORI_APP_UNDER_TEST;

// A person's home of its own, with a session runtime folder and no desktop
// bus: the app's windows go to Qt's offscreen platform.
struct TemporaryHome {
  TemporaryHome() {
    ::setenv("HOME", temp.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (temp.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  std::string log() const {
    std::ifstream in(logFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits until the app listens for later starts; real time only bounds a
  // broken run.
  bool listening() const {
    const fs::path socket = runtime / "kavori" / SingleInstance::socketName;
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
      struct stat info {};
      if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return true;
    }
    return false;
  }

  testing::TempDir temp;
  fs::path runtime = temp.path() / "run";
  fs::path logFile = temp.path() / "app.log";
};

// The app with its log (standard error) in a file.
std::unique_ptr<testing::ChildProcess> startApp(const TemporaryHome& home,
                                                const std::string& argument = "") {
  const std::string command = "exec \"$0\" " + argument + " 2>>\"$1\"";
  return std::make_unique<testing::ChildProcess>(
      "/bin/sh", std::vector<std::string>{"-c", command, app.string(), home.logFile.string()});
}

TEST(AppProgram, BuildsTheWholeGraphInATemporaryHomeTakesALaterStartAndStopsCleanly) {
  TemporaryHome home;
  const auto running = startApp(home);
  ASSERT_TRUE(home.listening()) << home.log();

  // The extension opens the app in the background: the start hands over.
  EXPECT_EQ(testing::runProgram(app, {"--background"}), 0) << home.log();

  ASSERT_EQ(::kill(running->pid(), SIGTERM), 0);
  EXPECT_EQ(running->wait(), 0) << "the app did not stop cleanly:\n" << home.log();
  const std::string log = home.log();
  EXPECT_NE(log.find("Opened again: byThePerson"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(home.temp.path() / "data" / "kavori")) << "no keychain was made";
  EXPECT_FALSE(fs::exists(home.runtime / "kavori" / SingleInstance::socketName));

  // Its lock went with it: the next start is the app.
  const auto next = startApp(home, "--login-item");
  ASSERT_TRUE(home.listening()) << home.log();
  ASSERT_EQ(::kill(next->pid(), SIGINT), 0);
  EXPECT_EQ(next->wait(), 0) << home.log();
}

}  // namespace
}  // namespace kavori
