#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/FileUserDefaults.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/HostileFiles.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

class FileUserDefaultsTest : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return temp.path() / "config" / "kavori"; }
  FileUserDefaults suite(const std::string& name = "group.org.kavori") const {
    return FileUserDefaults(folder(), name);
  }
  static std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::set<std::string> filesInFolder() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  testing::TempDir temp;
};

TEST_F(FileUserDefaultsTest, EveryKindOfValueReadsBackExactlyThroughAnotherInstance) {
  const std::vector<std::pair<std::string, PlistValue>> values = {
      {"bool", PlistValue(true)},
      {"negative", PlistValue(std::int64_t{-42})},
      {"largest", PlistValue(std::numeric_limits<std::int64_t>::max())},
      {"real", PlistValue(0.1)},
      {"text", PlistValue("Grüße, 👍🏽 <&>")},
      {"empty text", PlistValue("")},
      {"data", PlistValue(Bytes{0, 1, 0xFE, 0xFF})},
      // Sub-second dates survive (the XML form would keep whole seconds only).
      {"date", PlistValue(Date{800000000.25})},
      {"array", PlistValue(PlistValue::Array{PlistValue(1), PlistValue("two"),
                                             PlistValue(PlistValue::Array{})})},
      {"dictionary",
       PlistValue(PlistDictionary{{"a", PlistValue(false)},
                                  {"b", PlistValue(PlistDictionary{{"c", PlistValue(3.5)}})}})},
  };
  auto writer = suite();
  for (const auto& [key, value] : values) writer.set(key, value);

  const auto reader = suite();
  for (const auto& [key, value] : values) {
    EXPECT_EQ(reader.object(key), value) << key;
  }
  EXPECT_EQ(reader.date("date"), Date{800000000.25});
  EXPECT_EQ(reader.object("absent"), std::nullopt);

  // The suite lives where the user's other settings do, private to the user.
  EXPECT_EQ(reader.fileURL(), folder() / "group.org.kavori.plist");
  struct stat status {};
  ASSERT_EQ(::stat(folder().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(reader.fileURL().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(FileUserDefaultsTest, ReadsSeeWhatAnotherInstanceWroteOrRemovedSinceTheLastRead) {
  const auto reader = suite();
  auto writer = suite();
  EXPECT_EQ(reader.string("SetupState"), std::nullopt);  // no file yet
  writer.set("SetupState", PlistValue("setUp"));
  EXPECT_EQ(reader.string("SetupState"), "setUp");
  writer.set("SetupState", PlistValue("sessionLost"));
  writer.set("other", PlistValue(1));
  EXPECT_EQ(reader.string("SetupState"), "sessionLost");
  writer.remove("SetupState");
  EXPECT_EQ(reader.object("SetupState"), std::nullopt);
  EXPECT_EQ(reader.integer("other"), 1);
  writer.remove("never there");

  // Suites do not share values.
  EXPECT_EQ(suite("org.kavori.app").object("other"), std::nullopt);
}

TEST_F(FileUserDefaultsTest, ASuiteNameMustBeAPlainFileName) {
  const std::vector<std::string> invalid = {
      "",           ".",           "..",      "../escape",
      "a/b",        "/etc/passwd", ".hidden", std::string("a\0b", 3),
      "space name", "tab\tname",   "ümlaut",  std::string(201, 'a')};
  for (const auto& name : invalid) {
    try {
      FileUserDefaults defaults(folder(), name);
      ADD_FAILURE() << "accepted \"" << name << "\"";
    } catch (const UserDefaultsError& e) {
      EXPECT_EQ(e.kind(), UserDefaultsErrorCase::invalidSuiteName) << name;
    }
  }
  for (const std::string& name : std::vector<std::string>{"group.org.kavori", "org.kavori.app",
                                                          "A-b_c.9", std::string(200, 'a')}) {
    EXPECT_NO_THROW(FileUserDefaults(folder(), name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "config"));  // nothing made before a write
}

TEST_F(FileUserDefaultsTest, AValueTheFileCannotHoldExactlyIsRefusedAndNothingChanges) {
  auto defaults = suite();
  defaults.set("kept", PlistValue("value"));
  const auto before = contentsOf(defaults.fileURL());

  const std::vector<std::pair<std::string, PlistValue>> refused = {
      {"nul in text", PlistValue(std::string("a\0b", 3))},
      {"invalid UTF-8", PlistValue(std::string("\xC3("))},
      {"lone surrogate", PlistValue(std::string("\xED\xA0\x80"))},
      {"distant past", PlistValue(Date::distantPast())},
      {"not a number", PlistValue(std::nan(""))},
      {"nested", PlistValue(PlistValue::Array{
                     PlistValue(PlistDictionary{{std::string("k\0", 2), PlistValue(1)}})})},
      {std::string("key\0", 4), PlistValue(1)},
  };
  for (const auto& [key, value] : refused) {
    try {
      defaults.set(key, value);
      ADD_FAILURE() << "stored " << key;
    } catch (const UserDefaultsError& e) {
      EXPECT_EQ(e.kind(), UserDefaultsErrorCase::unrepresentableValue) << key;
    }
  }
  EXPECT_EQ(contentsOf(defaults.fileURL()), before);
  EXPECT_EQ(defaults.string("kept"), "value");
}

TEST_F(FileUserDefaultsTest, ADamagedFileReadsAsEmptyAndIsKeptAsideByTheNextWrite) {
  auto defaults = suite();
  const std::string garbage = "<?xml version=\"1.0\"?><plist><dict><key>SetupState</key>";
  writeFile(defaults.fileURL(), garbage);

  EXPECT_EQ(defaults.object("SetupState"), std::nullopt);
  defaults.remove("SetupState");  // changes nothing, so writes nothing
  EXPECT_EQ(contentsOf(defaults.fileURL()), garbage);

  defaults.set("last-synced", PlistValue(Date{800000000}));
  EXPECT_EQ(contentsOf(folder() / "group.org.kavori.plist.corrupt"), garbage);
  EXPECT_EQ(defaults.date("last-synced"), Date{800000000});

  // A second incident keeps its own copy beside the first.
  writeFile(defaults.fileURL(), "[1, 2]");  // parses, but is no dictionary
  EXPECT_EQ(defaults.object("last-synced"), std::nullopt);
  defaults.set("x", PlistValue(1));
  EXPECT_EQ(contentsOf(folder() / "group.org.kavori.plist.corrupt"), garbage);
  EXPECT_EQ(contentsOf(folder() / "group.org.kavori.plist.corrupt-2"), "[1, 2]");
  EXPECT_EQ(defaults.integer("x"), 1);
}

// Another program wrote texts that are not UTF-8 (a key and a value), which
// the file cannot hold again: written back, the whole file would no longer
// read, and every value in it would be gone.
TEST_F(FileUserDefaultsTest, AValueAnotherProgramStoredThatCannotBeWrittenBackIsKeptAside) {
  auto defaults = suite();
  const std::string foreign(
      "\x62\x70\x6c\x69\x73\x74\x30\x30\xd3\x01\x02\x03\x04\x05\x06\x54\x93\x6b\x65\x79"
      "\x54\x6b\x65\x70\x74\x54\x6e\x61\x6d\x65\x10\x01\x55\x76\x61\x6c\x75\x65\x53\x61"
      "\xff\x62\x08\x0f\x14\x19\x1e\x20\x26\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00"
      "\x00\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x2a",
      81);
  writeFile(defaults.fileURL(), foreign);
  ASSERT_EQ(defaults.string("kept"), "value");
  ASSERT_EQ(defaults.integer("\x93key"), 1);

  defaults.set("last-synced", PlistValue(Date{800000000}));
  const auto reader = suite();
  EXPECT_EQ(reader.string("kept"), "value");
  EXPECT_EQ(reader.date("last-synced"), Date{800000000});
  EXPECT_EQ(reader.object("\x93key"), std::nullopt);
  EXPECT_EQ(reader.object("name"), std::nullopt);
  EXPECT_EQ(contentsOf(folder() / "group.org.kavori.plist.corrupt"), foreign);
}

TEST_F(FileUserDefaultsTest, AFileThatCannotBeReadIsNeverReplaced) {
  auto defaults = suite();
  // Root reads any file whatever its mode, so a folder in the file's place
  // stands for a file that cannot be read.
  std::filesystem::create_directories(defaults.fileURL());
  writeFile(defaults.fileURL() / "inside", "kept");

  EXPECT_EQ(defaults.object("SetupState"), std::nullopt);
  try {
    defaults.set("SetupState", PlistValue("setUp"));
    ADD_FAILURE() << "wrote over an unreadable suite";
  } catch (const UserDefaultsError& e) {
    EXPECT_EQ(e.kind(), UserDefaultsErrorCase::unreadableSuite);
  }
  EXPECT_THROW(defaults.remove("SetupState"), UserDefaultsError);
  EXPECT_EQ(contentsOf(defaults.fileURL() / "inside"), "kept");

  if (::geteuid() != 0) {
    std::filesystem::remove_all(defaults.fileURL());
    defaults.set("SetupState", PlistValue("setUp"));
    ASSERT_EQ(::chmod(defaults.fileURL().c_str(), 0), 0);
    EXPECT_EQ(defaults.object("SetupState"), std::nullopt);
    EXPECT_THROW(defaults.set("other", PlistValue(1)), UserDefaultsError);
    ASSERT_EQ(::chmod(defaults.fileURL().c_str(), 0600), 0);
    EXPECT_EQ(defaults.string("SetupState"), "setUp");
  }
}

// What another program or person may leave where the suite's file should be
// (a link to a suite elsewhere, a FIFO whose opening used to hang every read,
// a gigabyte that used to be read whole, a file another user may write) is
// no suite: it reads as empty, one line says why, and nothing is written.
TEST_F(FileUserDefaultsTest, AnythingButThePersonsOwnPlainFileReadsAsEmptyAndIsNeverWritten) {
  namespace fs = std::filesystem;
  const auto good = binaryPropertyList(PlistValue(PlistDictionary{{"SetupState", "setUp"}}));
  const std::string goodText(good.begin(), good.end());
  const fs::path elsewhere = temp.path() / "elsewhere.plist";
  writeFile(elsewhere, goodText);
  struct Row {
    const char* what;
    std::function<bool(const fs::path&)> plant;  // false: cannot be planted here
    const char* reason;
  };
  const Row rows[] = {
      {"a link to a suite elsewhere",
       [&](const fs::path& f) {
         testing::plantLink(f, elsewhere);
         return true;
       },
       "is a symbolic link"},
      {"a FIFO",
       [](const fs::path& f) {
         testing::plantFIFO(f);
         return true;
       },
       "is a FIFO"},
      {"a gigabyte",
       [](const fs::path& f) {
         testing::plantGigabyte(f);
         return true;
       },
       "holds more than the 4194304 bytes read"},
      {"writable by the group",
       [&](const fs::path& f) {
         writeFile(f, goodText);
         fs::permissions(f, fs::perms::group_write, fs::perm_options::add);
         return true;
       },
       "writable by the group or others"},
      {"another user's",
       [&](const fs::path& f) {
         writeFile(f, goodText);
         return testing::giveToAnotherUser(f);
       },
       "belongs to user 65534"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testing::ScopedLogCapture log;
    auto defaults = suite("group.hostile-" + std::to_string(n++));
    if (!row.plant(defaults.fileURL())) continue;  // no second user: only root can make one
    const auto planted = fs::symlink_status(defaults.fileURL());
    EXPECT_EQ(defaults.object("SetupState"), std::nullopt);
    EXPECT_EQ(defaults.object("SetupState"), std::nullopt);
    try {
      defaults.set("SetupState", PlistValue("notSetUp"));
      ADD_FAILURE() << "wrote over it";
    } catch (const UserDefaultsError& e) {
      EXPECT_EQ(e.kind(), UserDefaultsErrorCase::unreadableSuite);
    }
    EXPECT_EQ(fs::symlink_status(defaults.fileURL()).type(), planted.type());
    EXPECT_EQ(contentsOf(elsewhere), goodText);
    std::vector<std::string> said;
    for (const auto& record : log.sink().records("user-defaults")) {
      if (record.redacted().find("reads as empty") != std::string::npos)
        said.push_back(record.redacted());
    }
    ASSERT_EQ(said.size(), 1u) << "said once, at the first read";
    EXPECT_NE(said[0].find(row.reason), std::string::npos) << said[0];
  }
}

// Each child writes its own keys as fast as it can while the other does the
// same; a write that read the file before the other's rename and wrote after
// it would drop the other's key.
TEST_F(FileUserDefaultsTest, TwoProcessesWritingDifferentKeysAtTheSameTimeLoseNothing) {
  constexpr int writesEach = 300;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (const std::string prefix : {"app.", "extension."}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      char go = 0;
      int code = ::read(start[0], &go, 1) == 1 ? 0 : 2;
      try {
        auto defaults = suite();
        for (int i = 0; i < writesEach && code == 0; ++i) {
          defaults.set(prefix + std::to_string(i), PlistValue(i));
        }
      } catch (...) {
        code = 1;
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ASSERT_EQ(::write(start[1], "gg", 2), 2);
  ::close(start[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  // One parse of the file in place of six hundred reads.
  const auto bytes = bytesOf(contentsOf(suite().fileURL()));
  const auto stored = parsePropertyList(bytes);
  ASSERT_TRUE(stored && stored->asDictionary());
  int missing = 0;
  for (const std::string prefix : {"app.", "extension."}) {
    for (int i = 0; i < writesEach; ++i) {
      const auto it = stored->asDictionary()->find(prefix + std::to_string(i));
      if (it == stored->asDictionary()->end() || it->second != PlistValue(i)) ++missing;
    }
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(stored->asDictionary()->size(), 2u * writesEach);
  // Every write renamed its temporary file into place.
  EXPECT_EQ(filesInFolder(),
            (std::set<std::string>{"group.org.kavori.plist", "group.org.kavori.plist.lock"}));
}

}  // namespace
}  // namespace kavori
