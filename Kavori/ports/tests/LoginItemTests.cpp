#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Kavori/AppAutostartEntry.hpp"
#include "MacCore/AutostartLoginItem.hpp"
#include "testing/Async.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

class AppLoginItemTest : public ::testing::Test {
 protected:
  AutostartEntry entry(const std::filesystem::path& bundle) const {
    return appAutostartEntry(directories, bundle, "org.kavori.macos");
  }
  LoginItemStatus status() {
    AutostartLoginItem item(entry("/opt/Kavori.app"), pool);
    return testing::runAsync(io, item.status());
  }
  std::filesystem::path file() const {
    return directories.configHome / "autostart" / "org.kavori.macos.desktop";
  }
  void write(const std::string& contents) const {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << contents;
  }

  asio::io_context io;
  WorkerPool pool{1};
  testing::TempDir temp;
  UserDirectories directories{temp.path() / "data", temp.path() / "config"};
};

TEST_F(AppLoginItemTest, TheEntryStartsTheBundlesProgramAtLogin) {
  const AutostartEntry login = entry("/opt/Kavori.app");
  EXPECT_EQ(login.file(), file());
  EXPECT_NE(login.contents().find("Exec=\"/opt/Kavori.app/Contents/MacOS/Kavori\" "
                                  "\"--login-item\"\n"),
            std::string::npos)
      << login.contents();
  EXPECT_NE(login.contents().find("Name=Kavori\n"), std::string::npos);

  // The program the bundle names, and a bundle given relative to here made
  // absolute.
  const auto bundle = temp.path() / "Other.app";
  std::filesystem::create_directories(bundle / "Contents");
  std::ofstream(bundle / "Contents" / "Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleExecutable</key><string>Renamed</string></dict></plist>\n";
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(temp.path());
  const AutostartEntry relative = entry("Other.app");
  std::filesystem::current_path(previous);
  EXPECT_NE(relative.contents().find("Exec=\"" + (bundle / "Contents/MacOS/Renamed").string() +
                                     "\" \"--login-item\""),
            std::string::npos)
      << relative.contents();
}

TEST_F(AppLoginItemTest, TheEntrysStatesMapToTheLoginItemsStatuses) {
  struct Row {
    const char* what;
    std::string contents;  // empty: no entry
    LoginItemStatus status;
  };
  const std::string entry = "[Desktop Entry]\nType=Application\nName=Kavori\nExec=/bin/true\n";
  const std::vector<Row> rows = {
      {"no entry", "", LoginItemStatus::notRegistered},
      {"an entry", entry, LoginItemStatus::registered},
      {"hidden", entry + "Hidden=true\n", LoginItemStatus::notRegistered},
      {"switched off", entry + "X-GNOME-Autostart-enabled=false\n", LoginItemStatus::notRegistered},
      {"not an entry", "Exec=/bin/true\n", LoginItemStatus::notRegistered},
  };
  for (const auto& row : rows) {
    std::filesystem::remove(file());
    if (!row.contents.empty()) write(row.contents);
    EXPECT_EQ(status(), row.status) << row.what;
  }

  // An autostart folder that cannot be made: the person's approval will not
  // help, but it is the status that sends them to look.
  std::filesystem::remove_all(directories.configHome);
  std::ofstream(directories.configHome) << "a file, not a folder";
  EXPECT_EQ(status(), LoginItemStatus::notAllowed);
}

TEST_F(AppLoginItemTest, TheWrittenEntryPassesTheDesktopsValidator) {
  const std::vector<std::filesystem::path> bundles = {
      "/opt/Kavori.app",
      "/home/ada/My Apps/Kavori \"new\".app",
      "/srv/$HOME `id` 100%/back\\slash/Kavori.app",
      "/home/ada/Ünïcödé/Kavori.app",
  };
  for (const auto& bundle : bundles) {
    AutostartLoginItem item(entry(bundle), pool);
    testing::runAsync(io, item.registerItem());
    ASSERT_EQ(testing::runAsync(io, item.status()), LoginItemStatus::registered);
    EXPECT_EQ(testing::runProgram("/usr/bin/desktop-file-validate", {file().string()}), 0)
        << bundle << ":\n"
        << entry(bundle).contents();
    testing::runAsync(io, item.unregister());
    EXPECT_EQ(testing::runAsync(io, item.status()), LoginItemStatus::notRegistered);
  }
}

}  // namespace
}  // namespace kavori
