// The built app as a person uses it, on an X display of its own against the
// local back end: started as a person starts it, set up through its own
// window (its controls found by their accessible names and pressed with
// the pointer, through the window system's input), signed in through the
// software phone, the provider turned on in its prompt; then the popover
// lists the seeded Orbadges with their passkeys ready, and the extension
// answers a site that the back end's relying party checks. Each step is
// saved as a picture under build/ci/screenshots/app/. Only in builds for
// the local back end, whose software phone answers the sign-in.
#ifdef KAVORI_LOCAL_BACKEND

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "AppControl.hpp"
#include "Passkeys/AppGroupUserDefaultsPasskeyIdentityStore.hpp"
#include "ProviderComputer.hpp"
#include "SiteRequest.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/Paths.hpp"
#include "platform/PropertyList.hpp"
#include "platform/SimulatedDevice.hpp"
#include "testing/Async.hpp"
#include "testing/LocalBackend.hpp"
#include "testing/TempDir.hpp"
#include "testing/VirtualDesktop.hpp"

namespace kavori {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

const fs::path appProgram = KAVORI_APP_UNDER_TEST;
const fs::path extension = KAVORI_PROVIDER_UNDER_TEST;
const fs::path screenshots = fs::path(KAVORI_SCREENSHOTS) / "app";
constexpr const char* setupWindow = "Set up Kavori";
// The provider switch's stand-in prompt and the popover share the app's name
// as their title; only one is shown at a time.
constexpr const char* providerPrompt = "Kavori";
constexpr const char* popover = "Kavori";

std::string textOf(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A person's computer of its own: a temporary home with a runtime folder,
// the simulated device with a password that confirms at once, a desktop,
// and the test build of the app laid out as a bundle whose property list
// names the local back end.
struct Computer {
  Computer() {
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("DISPLAY", desktop.display().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", desktop.sessionBus().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    directories = UserDirectories::fromEnvironment();
    SimulatedDevice device;
    device.passcode = true;
    device.verification = SimulatedDevice::Verification::success;
    device.write(SimulatedDevice::defaultFile(directories));
    layOutBundle();
  }

  void layOutBundle() {
    const fs::path contents = bundle / "Contents";
    fs::create_directories(contents / "MacOS");
    std::error_code linked;
    fs::create_hard_link(appProgram, executable, linked);
    if (linked) fs::copy_file(appProgram, executable);
    const std::string built = textOf(appProgram.parent_path().parent_path() / "Info.plist");
    auto information = parsePropertyList(bytesOf(built));
    ASSERT_TRUE(information && information->asDictionary());
    PlistDictionary dictionary = *information->asDictionary();
    dictionary["APIBaseURL"] = backend.apiBaseURL().absoluteString();
    dictionary["AuthBaseURL"] = backend.authBaseURL().absoluteString();
    dictionary["AuthDomain"] = backend.authDomain();
    dictionary["LocalBackendState"] = backend.stateFolder().string();
    std::ofstream(contents / "Info.plist") << xmlPropertyList(PlistValue(dictionary));
    appGroup = *dictionary["AppGroup"].asString();
  }

  // The app as the person starts it: its program, no arguments; its log in
  // a file.
  std::unique_ptr<testing::ChildProcess> start() {
    return std::make_unique<testing::ChildProcess>(
        "/bin/sh",
        std::vector<std::string>{"-c", "exec \"$0\" 2>>\"$1\"", executable.string(), log.string()});
  }

  testing::LocalBackend backend;
  testing::TempDir home;
  fs::path runtime = home.path() / "run";
  testing::VirtualDesktop desktop;
  UserDirectories directories;
  fs::path bundle = home.path() / "Applications" / "Kavori.app";
  fs::path executable = bundle / "Contents" / "MacOS" / "Kavori";
  fs::path log = home.path() / "app.log";
  std::string appGroup;
};

// The app's log, once a test of it has failed.
struct LogOnFailure {
  ~LogOnFailure() {
    if (::testing::Test::HasFailure() || std::uncaught_exceptions() > 0)
      std::cerr << "the app's log:\n" << textOf(log) << "\n";
  }
  fs::path log;
};

// The popover's rows: "<organization>, <detail>, <passkey's state>".
std::set<std::string> rowsOf(const json& controls) {
  std::set<std::string> rows;
  for (const json& control : controls)
    if (control["role"] == "listitem") rows.insert(control["name"].get<std::string>());
  return rows;
}

bool allReady(const std::set<std::string>& rows) {
  return !rows.empty() && std::all_of(rows.begin(), rows.end(), [](const std::string& row) {
    return row.ends_with(", Passkey ready");
  });
}

TEST(WholeApp, SetUpThroughItsWindowShowsTheOrbadgesAndAnswersASite) {
  Computer computer;
  const LogOnFailure log{computer.log};
  const auto app = computer.start();
  testing::AppControl control(computer.runtime / "kavori" / "test-control");

  // The setup window opens by itself: no session yet.
  ASSERT_TRUE(control.waitFor(setupWindow, "Show QR Code"));
  control.grabAtRest(setupWindow, screenshots / "01-sign-in-with-your-phone.png");

  // The sign-in through the software phone, the registration, then the
  // request to turn the provider on, in a window of its own.
  control.press(setupWindow, "Show QR Code");
  ASSERT_TRUE(control.waitFor(providerPrompt, "Turn On"));
  control.grab(setupWindow, screenshots / "02-you-are-signed-in.png");
  control.grabAtRest(providerPrompt, screenshots / "03-use-passkeys-from-kavori.png");
  control.press(providerPrompt, "Turn On");

  ASSERT_TRUE(control.waitFor(setupWindow, "Done"));
  const auto openAtLogin = control.waitFor(
      setupWindow, [](const json& c) { return c["name"] == "Open at Login"; }, 5s);
  ASSERT_TRUE(openAtLogin);
  EXPECT_EQ((*openAtLogin)["role"], "checkbox");
  control.grabAtRest(setupWindow, screenshots / "04-kavori-is-ready.png");
  control.press(setupWindow, "Done");

  // The window closes and the popover opens in its place, listing the
  // seeded Orbadges, each with its passkey ready.
  EXPECT_TRUE(testing::AppControl::until([&] { return !control.shows(setupWindow); }, 30s));
  // "Open at Login" was on: the desktop starts this program at login.
  const fs::path autostart = computer.directories.configHome / "autostart";
  EXPECT_TRUE(testing::AppControl::until(
      [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(autostart, error))
          if (textOf(entry.path()).find(computer.executable.string()) != std::string::npos)
            return true;
        return false;
      },
      10s))
      << "no autostart entry in " << autostart;
  std::set<std::string> rows;
  testing::AppControl::until(
      [&] {
        rows = rowsOf(control.controls(popover));
        return rows.size() == 2 && allReady(rows);
      },
      60s);
  ASSERT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.begin()->starts_with("Contoso Health, ")) << *rows.begin();
  EXPECT_TRUE(rows.rbegin()->starts_with("Northwind Traders, ")) << *rows.rbegin();
  EXPECT_TRUE(allReady(rows)) << ::testing::PrintToString(rows);
  control.grabAtRest(popover, screenshots / "05-popover.png");

  // Its settings page shows this computer signed in, with its sign-out;
  // back home, the rows are there again.
  control.press(popover, "Settings");
  ASSERT_TRUE(control.waitFor(popover, "Sign out on this computer", 30s));
  // The home page is gone once the page switch has played.
  EXPECT_TRUE(
      testing::AppControl::until([&] { return rowsOf(control.controls(popover)).empty(); }, 30s));
  control.grabAtRest(popover, screenshots / "06-settings.png");
  control.press(popover, "Back");
  EXPECT_TRUE(testing::AppControl::until(
      [&] { return rowsOf(control.controls(popover)).size() == 2; }, 30s));

  // The provider lists a passkey for each Orbadge and site; a site asks the
  // extension for the first, and the back end's relying party checks the
  // answer as the site would.
  asio::io_context io;
  WorkerPool workers{2};
  AppGroupUserDefaultsPasskeyIdentityStore identityStore(
      std::make_shared<FileUserDefaults>(computer.directories.kavoriConfig(), computer.appGroup),
      workers);
  PasskeyRows listed;
  testing::AppControl::until(
      [&] {
        listed = testing::runAsync(io, identityStore.read());
        return listed.credentials.size() >= 3;
      },
      60s);
  std::set<std::pair<std::string, std::string>> slots;
  for (const PasskeyRow& row : listed.credentials) slots.insert({row.orbadgeId, row.rpId});
  EXPECT_EQ(slots, (std::set<std::pair<std::string, std::string>>{
                       {"orbadge-northwind", "northwind.example"},
                       {"orbadge-northwind", "intranet.northwind.example"},
                       {"orbadge-contoso", "contoso.example"}}));
  ASSERT_FALSE(listed.credentials.empty());
  const PasskeyRow& chosen = listed.credentials.front();
  const testing::SiteAnswer site = testing::askAsASite(extension, computer.backend, chosen);
  EXPECT_TRUE(site.verdict.verified) << site.verdict.error;
  EXPECT_EQ(site.verdict.orbadgeId, chosen.orbadgeId);

  ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
  EXPECT_EQ(app->wait(), 0);
}

}  // namespace
}  // namespace kavori

#endif
