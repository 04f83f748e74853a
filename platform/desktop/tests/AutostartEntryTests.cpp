#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/AutostartEntry.hpp"
#include "platform/POSIXError.hpp"
#include "testing/HostileFiles.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using Status = AutostartEntry::Status;

std::string read(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

int errorOf(const AutostartEntry& entry) {
  try {
    entry.enable();
  } catch (const POSIXError& error) {
    return error.code();
  }
  return 0;
}

// The program and arguments the desktop session would start, read as GLib
// reads an entry (key file, then shell quoting); the field-code step that
// follows only turns "%%" into "%".
std::optional<std::vector<std::string>> commandLineOf(const std::string& contents) {
  GKeyFile* file = g_key_file_new();
  std::optional<std::vector<std::string>> result;
  if (g_key_file_load_from_data(file, contents.data(), contents.size(), G_KEY_FILE_NONE, nullptr)) {
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gint argc = 0;
    gchar** argv = nullptr;
    if (exec && g_shell_parse_argv(exec, &argc, &argv, nullptr)) {
      result.emplace();
      for (gint i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        for (std::size_t at = 0; (at = argument.find("%%", at)) != std::string::npos; ++at) {
          argument.erase(at, 1);
        }
        result->push_back(argument);
      }
      g_strfreev(argv);
    }
    g_free(exec);
  }
  g_key_file_free(file);
  return result;
}

class AutostartEntryTest : public ::testing::Test {
 protected:
  AutostartEntry entry(std::filesystem::path folder,
                       AutostartEntry::Launch launch = {
                           "Kavori", "/opt/Kavori.app/Contents/MacOS/Kavori", {"--login-item"}}) {
    return AutostartEntry(std::move(folder), "org.kavori.app", std::move(launch));
  }

  testing::TempDir temp;
  UserDirectories directories{temp.path() / "data", temp.path() / "config"};
  std::filesystem::path folder = AutostartEntry::folderIn(directories);
};

TEST_F(AutostartEntryTest, TheEntryIsWrittenReadAndRemovedInTheConfigHome) {
  const AutostartEntry login = entry(folder);
  EXPECT_EQ(login.file(), temp.path() / "config" / "autostart" / "org.kavori.app.desktop");
  EXPECT_EQ(login.status(), Status::disabled);

  login.enable();
  EXPECT_EQ(read(login.file()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Kavori\n"
            "Exec=\"/opt/Kavori.app/Contents/MacOS/Kavori\" \"--login-item\"\n"
            "Terminal=false\n");
  EXPECT_EQ(login.status(), Status::enabled);
  EXPECT_EQ(modeOf(folder), 0700u) << "a folder made here is the user's only";
  EXPECT_EQ(modeOf(login.file()), 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1)
      << "a temporary file was left behind";

  login.enable();  // again: the same entry
  EXPECT_EQ(login.status(), Status::enabled);

  login.disable();
  EXPECT_FALSE(std::filesystem::exists(login.file()));
  EXPECT_EQ(login.status(), Status::disabled);
  login.disable();  // nothing to remove
}

TEST_F(AutostartEntryTest, AFolderThatIsThereKeepsItsMode) {
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  entry(folder).enable();
  EXPECT_EQ(modeOf(folder), 0755u);
}

TEST_F(AutostartEntryTest, AnEntryIsEnabledWhilePresentAndNeitherHiddenNorSwitchedOff) {
  struct Case {
    const char* name;
    const char* contents;
    Status status;
  };
  const Case cases[] = {
      {"plain", "[Desktop Entry]\nType=Application\nExec=/x\n", Status::enabled},
      {"empty file", "", Status::disabled},
      {"no main group", "Type=Application\nExec=/x\n", Status::disabled},
      {"another group only", "[Desktop Action x]\nExec=/x\n", Status::disabled},
      {"hidden", "[Desktop Entry]\nExec=/x\nHidden=true\n", Status::disabled},
      {"hidden as 1", "[Desktop Entry]\nExec=/x\nHidden=1\n", Status::disabled},
      {"hidden, spaces around the equals sign", "[Desktop Entry]\nHidden = true \n",
       Status::disabled},
      {"hidden then not: the last counts", "[Desktop Entry]\nHidden=true\nHidden=false\n",
       Status::enabled},
      {"not hidden", "[Desktop Entry]\nExec=/x\nHidden=false\n", Status::enabled},
      {"Hidden in another group", "[Desktop Entry]\nExec=/x\n[Desktop Action x]\nHidden=true\n",
       Status::enabled},
      {"a comment is no key", "[Desktop Entry]\n# Hidden=true\nExec=/x\n", Status::enabled},
      {"a localized key is another key", "[Desktop Entry]\nHidden[de]=true\n", Status::enabled},
      {"switched off by GNOME", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n",
       Status::disabled},
      {"switched off by GNOME as 0", "[Desktop Entry]\nX-GNOME-Autostart-enabled=0\n",
       Status::disabled},
      {"switched on by GNOME", "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n",
       Status::enabled},
      {"CR LF lines", "[Desktop Entry]\r\nHidden=true\r\n", Status::disabled},
  };
  std::filesystem::create_directories(folder);
  const AutostartEntry login = entry(folder);
  for (const auto& c : cases) {
    std::ofstream(login.file(), std::ios::trunc) << c.contents;
    EXPECT_EQ(login.status(), c.status) << c.name;
  }
  // Enabling writes over a hidden entry.
  std::ofstream(login.file(), std::ios::trunc) << "[Desktop Entry]\nHidden=true\n";
  login.enable();
  EXPECT_EQ(login.status(), Status::enabled);
}

// Something other than a plain file planted as the entry registers nothing,
// and holds no caller: a FIFO blocked the status for ever (and with it every
// popover opening and report), a link to /dev/zero filled the memory. Each
// is replaced by the entry when it is enabled; a link's target is left.
TEST_F(AutostartEntryTest, APlantedEntryThatIsNoPlainFileIsNotRegistered) {
  const std::filesystem::path elsewhere = temp.path() / "elsewhere.desktop";
  std::ofstream(elsewhere) << "[Desktop Entry]\nType=Application\nExec=/x\n";
  const std::pair<const char*, std::function<void(const std::filesystem::path&)>> plantings[] = {
      {"a FIFO", [](const std::filesystem::path& f) { testing::plantFIFO(f); }},
      {"a link to /dev/zero",
       [](const std::filesystem::path& f) { testing::plantLink(f, "/dev/zero"); }},
      {"a link to an entry elsewhere",
       [&](const std::filesystem::path& f) { testing::plantLink(f, elsewhere); }},
      {"a gigabyte", [](const std::filesystem::path& f) { testing::plantGigabyte(f); }},
  };
  const AutostartEntry login = entry(folder);
  for (const auto& [what, plant] : plantings) {
    SCOPED_TRACE(what);
    std::filesystem::remove(login.file());
    plant(login.file());
    EXPECT_EQ(login.status(), Status::disabled);
    login.enable();
    EXPECT_EQ(login.status(), Status::enabled);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(login.file())));
  }
  EXPECT_EQ(read(elsewhere), "[Desktop Entry]\nType=Application\nExec=/x\n");
}

TEST_F(AutostartEntryTest, AFolderThatCannotBeWrittenIsNotAllowed) {
  // Where the folder would go is a plain file: no one can make it.
  std::ofstream(temp.path() / "config") << "not a folder";
  const AutostartEntry blocked = entry(folder);
  EXPECT_EQ(blocked.status(), Status::notAllowed);
  EXPECT_NE(errorOf(blocked), 0);
  EXPECT_EQ(blocked.status(), Status::notAllowed);
}

TEST_F(AutostartEntryTest, AFolderWithoutWriteAccessIsNotAllowedUnlessTheEntryIsThere) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const AutostartEntry login = entry(folder);
  login.enable();
  ::chmod(folder.c_str(), 0500);
  EXPECT_EQ(login.status(), Status::enabled) << "the session still starts it";
  try {
    login.disable();
    ADD_FAILURE() << "removed an entry from a read-only folder";
  } catch (const POSIXError& error) {
    EXPECT_EQ(error.code(), EACCES);
  }
  ::chmod(folder.c_str(), 0700);
  login.disable();
  ::chmod(folder.c_str(), 0500);
  EXPECT_EQ(login.status(), Status::notAllowed);
  EXPECT_EQ(errorOf(login), EACCES);
  ::chmod(folder.c_str(), 0700);
}

TEST_F(AutostartEntryTest, TheSessionStartsExactlyTheProgramAndArgumentsGiven) {
  const std::vector<std::string> programs = {
      "/opt/Kavori.app/Contents/MacOS/Kavori",
      "/home/ada/My Apps/Kavori.app/Contents/MacOS/Kavori",
      "/tmp/quote\"d/K",
      "/tmp/single'quote/K",
      "/tmp/back\\slash/K",
      "/tmp/two\\\\backslashes/K",
      "/tmp/$HOME/K",
      "/tmp/`id`/K",
      "/tmp/100%/K",
      "/tmp/%f %u/K",
      "/tmp/line\nbreak/K",
      "/tmp/tab\there/K",
      "/tmp/a;b&c|d<e>f*g?h#i(j)k~l=m/K",
      "/tmp/\u00D6rebro/\U0001F600/K",
  };
  for (const auto& program : programs) {
    const std::vector<std::string> arguments = {"--login-item", program.substr(5), "", "a b"};
    const AutostartEntry login = entry(folder, {"Kavori", program, arguments});
    std::vector<std::string> expected = {program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(commandLineOf(login.contents()), expected) << login.contents();
    // One line per key: nothing in a path starts another.
    std::string text = login.contents();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
  }
}

TEST_F(AutostartEntryTest, TheNameCannotStartAnotherKey) {
  const AutostartEntry login =
      entry(folder, {"Kavori\nHidden=true", "/opt/Kavori.app/Contents/MacOS/Kavori", {}});
  login.enable();
  EXPECT_EQ(login.status(), Status::enabled);
  GKeyFile* file = g_key_file_new();
  const std::string contents = read(login.file());
  ASSERT_TRUE(
      g_key_file_load_from_data(file, contents.data(), contents.size(), G_KEY_FILE_NONE, nullptr));
  gchar* name = g_key_file_get_string(file, "Desktop Entry", "Name", nullptr);
  EXPECT_STREQ(name, "Kavori\nHidden=true");
  EXPECT_FALSE(g_key_file_has_key(file, "Desktop Entry", "Hidden", nullptr));
  g_free(name);
  g_key_file_free(file);
}

TEST_F(AutostartEntryTest, ALaunchThatNoEntryCanHoldIsRefusedAndWritesNothing) {
  struct Case {
    const char* name;
    AutostartEntry::Launch launch;
    int error;
  };
  const Case cases[] = {
      {"a relative program", {"Kavori", "Kavori.app/Contents/MacOS/Kavori", {}}, EINVAL},
      {"a program that is not UTF-8", {"Kavori", "/tmp/\xff\xfe/K", {}}, EILSEQ},
      {"an argument that is not UTF-8", {"Kavori", "/tmp/K", {"\xc3"}}, EILSEQ},
      {"a name that is not UTF-8", {"Ka\x80vori", "/tmp/K", {}}, EILSEQ},
  };
  for (const auto& c : cases) {
    const AutostartEntry login = entry(folder, c.launch);
    EXPECT_EQ(errorOf(login), c.error) << c.name;
    EXPECT_FALSE(std::filesystem::exists(folder)) << c.name;
  }
}

}  // namespace
}  // namespace kavori
