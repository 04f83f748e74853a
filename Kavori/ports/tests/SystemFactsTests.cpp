#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Kavori/MacModelName.hpp"
#include "Kavori/SystemThisMac.hpp"
#include "Kavori/UserDefaultsSetupMemory.hpp"
#include "platform/FileUserDefaults.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

// A computer whose files are under a temporary folder.
class ComputerTest : public ::testing::Test {
 protected:
  void file(const std::string& path, const std::string& bytes) const {
    std::filesystem::create_directories((root.path() / path).parent_path());
    std::ofstream(root.path() / path, std::ios::binary) << bytes;
  }
  SystemThisMac mac() const {
    auto host = std::make_shared<SystemHostInfo>(
        root.path(), [this](const char* name) -> std::optional<std::string> {
          if (auto it = environment.find(name); it != environment.end()) return it->second;
          return std::nullopt;
        });
    return SystemThisMac(std::move(host), root.path());
  }

  testing::TempDir root;
  std::map<std::string, std::string> environment;
};

TEST_F(ComputerTest, TheOsVersionHasThreeNumbersAndTheBuildItsOwnSource) {
  struct Row {
    std::string osRelease;
    std::string version;
    std::optional<std::string> build;  // nothing: the kernel's version
  };
  const std::vector<Row> rows = {
      {"VERSION_ID=\"12\"\n", "12.0.0", std::nullopt},
      {"VERSION_ID=15.0\nBUILD_ID=\"2025-01-20\"\n", "15.0.0", "2025-01-20"},
      {"VERSION_ID=3.19.1\nBUILD_ID=''\n", "3.19.1", std::nullopt},
      {"VERSION_ID=\"40.20240416.0\"\nBUILD_ID=40.20240416.0\n", "40.20240416.0", "40.20240416.0"},
  };
  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  for (const auto& row : rows) {
    file("etc/os-release", row.osRelease);
    EXPECT_EQ(mac().osVersion(), row.version) << row.osRelease;
    EXPECT_EQ(mac().osBuild(), row.build.value_or(system.version)) << row.osRelease;
  }

  // A rolling release has no version: the kernel's release, padded.
  file("etc/os-release", "ID=arch\nBUILD_ID=rolling\n");
  const std::string version = mac().osVersion();
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
  EXPECT_EQ(std::string(system.release).rfind(version.substr(0, version.rfind('.')), 0), 0u)
      << version << " from " << system.release;
  EXPECT_EQ(mac().osBuild(), "rolling");
}

TEST_F(ComputerTest, TheModelNameEndsAtTheFirstNulAndIsEmptyWhenUnreadable) {
  struct Row {
    std::string bytes;
    std::string name;
  };
  const std::vector<Row> rows = {
      {"ThinkPad X1 Carbon Gen 11\n", "ThinkPad X1 Carbon Gen 11"},
      {std::string("OptiPlex\0 7090\n", 15), "OptiPlex"},
      {std::string("\0Hidden\n", 8), ""},
      {"Two\nLines\n", "Two\nLines"},
      {"\n", ""},
      {"\xff\xfe model\n", ""},
  };
  for (const auto& row : rows) {
    file("sys/class/dmi/id/product_name", row.bytes);
    EXPECT_EQ(MacModelName(root.path()).modelName(), row.name);
    // For the report an empty name is no model.
    EXPECT_EQ(mac().model(), row.name.empty() ? std::nullopt : std::optional(row.name));
  }
  std::filesystem::remove(root.path() / "sys/class/dmi/id/product_name");
  EXPECT_EQ(MacModelName(root.path()).modelName(), "");
  EXPECT_EQ(mac().model(), std::nullopt);
  // A folder where the file should be is unreadable too.
  std::filesystem::create_directories(root.path() / "sys/class/dmi/id/product_name");
  EXPECT_EQ(MacModelName(root.path()).modelName(), "");
}

TEST_F(ComputerTest, TheNamesComeFromMachineInfoTheHostAndThePasswordDatabase) {
  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(mac().computerName(), std::string(host));
  file("etc/machine-info", "PRETTY_HOSTNAME=\"Ada\\'s \\\"Laptop\\\"\"\nCHASSIS=laptop\n");
  EXPECT_EQ(mac().computerName(), "Ada\\'s \"Laptop\"");
  file("etc/machine-info", "PRETTY_HOSTNAME=\n");
  EXPECT_EQ(mac().computerName(), std::string(host));

  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(mac().userName(), entry->pw_name);
  EXPECT_EQ(mac().homeDirectory(), std::string(entry->pw_dir));
}

TEST_F(ComputerTest, TheLanguageIsTheFirstPreferred) {
  environment = {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr_CA:de"}};
  EXPECT_EQ(mac().language(), "fr-CA");
  environment = {{"LANG", "C"}};
  EXPECT_EQ(mac().language(), std::nullopt);
}

class SetupMemoryTest : public ::testing::Test {
 protected:
  testing::TempDir temp;
  std::shared_ptr<FileUserDefaults> defaults =
      std::make_shared<FileUserDefaults>(temp.path(), "org.kavori.macos");
  UserDefaultsSetupMemory memory{defaults};
};

TEST_F(SetupMemoryTest, OnlyTheExactRawValuesReadAsStates) {
  struct Row {
    std::optional<PlistValue> stored;
    SetupState state;
  };
  const std::vector<Row> rows = {
      {std::nullopt, SetupState::notSetUp},
      {PlistValue("notSetUp"), SetupState::notSetUp},
      {PlistValue("setUp"), SetupState::setUp},
      {PlistValue("sessionLost"), SetupState::sessionEnded},
      // The case's name is not what is stored.
      {PlistValue("sessionEnded"), SetupState::notSetUp},
      {PlistValue("SetUp"), SetupState::notSetUp},
      {PlistValue(" setUp"), SetupState::notSetUp},
      {PlistValue(true), SetupState::notSetUp},
      {PlistValue(1), SetupState::notSetUp},
  };
  for (const auto& row : rows) {
    if (row.stored) {
      defaults->set("SetupState", *row.stored);
    } else {
      defaults->remove("SetupState");
    }
    EXPECT_EQ(memory.read(), row.state);
  }
}

TEST_F(SetupMemoryTest, EachStateIsWrittenAsItsRawValueAndReadBack) {
  const std::vector<std::pair<SetupState, std::string>> rows = {
      {SetupState::setUp, "setUp"},
      {SetupState::sessionEnded, "sessionLost"},
      {SetupState::notSetUp, "notSetUp"},
  };
  for (const auto& [state, raw] : rows) {
    memory.write(state);
    EXPECT_EQ(defaults->string("SetupState"), raw);
    EXPECT_EQ(FileUserDefaults(temp.path(), "org.kavori.macos").string("SetupState"), raw);
    EXPECT_EQ(memory.read(), state);
  }
}

TEST_F(SetupMemoryTest, AWriteTheSuiteRefusesIsLoggedNotThrown) {
  // A suite whose file cannot be read refuses every write: it would lose
  // what the file holds.
  std::filesystem::create_directories(defaults->fileURL());
  testing::ScopedLogCapture logs;
  memory.write(SetupState::setUp);
  EXPECT_EQ(logs.sink().records("SetupMemory").size(), 1u);
  EXPECT_EQ(memory.read(), SetupState::notSetUp);
}

}  // namespace
}  // namespace kavori
