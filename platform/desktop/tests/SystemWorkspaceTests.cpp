#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/FileDescriptor.hpp"
#include "platform/PropertyList.hpp"
#include "platform/Workspace.hpp"
#include "testing/Async.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestAppBundle.hpp"

namespace kavori {
namespace {

class SystemWorkspaceTest : public ::testing::Test {
 protected:
  bool open(const std::filesystem::path& bundle, bool activates) {
    return testing::runAsync(io, workspace.openApplication(bundle, OpenConfiguration{activates}));
  }
  void info(const std::filesystem::path& bundle, const PlistDictionary& dictionary) {
    std::filesystem::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents" / "Info.plist") << xmlPropertyList(PlistValue(dictionary));
  }

  asio::io_context io;
  WorkerPool pool{1};
  SystemWorkspace workspace{pool};
  testing::TempDir temp;
};

TEST_F(SystemWorkspaceTest, TheExecutableIsTheOneTheBundleNamesInItsOwnFolder) {
  const auto bundle = temp.path() / "App.app";
  EXPECT_EQ(SystemWorkspace::executable(bundle), std::nullopt) << "no property list";
  const std::map<std::string, std::optional<std::string>> cases{
      {"Kavori", "Kavori"}, {"", std::nullopt},          {"..", std::nullopt},
      {".", std::nullopt},  {"../Kavori", std::nullopt}, {"/bin/sh", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    info(bundle, {{"CFBundleExecutable", name}});
    const auto executable = SystemWorkspace::executable(bundle);
    if (expected) {
      EXPECT_EQ(executable, bundle / "Contents" / "MacOS" / *expected) << name;
    } else {
      EXPECT_EQ(executable, std::nullopt) << name;
    }
  }
  info(bundle, {{"CFBundleExecutable", 7}});
  EXPECT_EQ(SystemWorkspace::executable(bundle), std::nullopt) << "not a text";
  info(bundle, {});
  EXPECT_EQ(SystemWorkspace::executable(bundle), std::nullopt) << "no name";
}

TEST_F(SystemWorkspaceTest, ABundleThatCannotBeStartedAnswersFalse) {
  const auto bundle = temp.path() / "App.app";
  EXPECT_FALSE(open(bundle, true)) << "no bundle";
  info(bundle, {{"CFBundleExecutable", "App"}});
  EXPECT_FALSE(open(bundle, true)) << "no executable";
  std::filesystem::create_directories(bundle / "Contents" / "MacOS");
  std::ofstream(bundle / "Contents" / "MacOS" / "App") << "#!/bin/sh\n";
  std::filesystem::permissions(bundle / "Contents" / "MacOS" / "App",
                               std::filesystem::perms::owner_read);
  if (::geteuid() != 0) {
    EXPECT_FALSE(open(bundle, true)) << "not executable";
  }
}

TEST_F(SystemWorkspaceTest, TheAppStartsDetachedWithNothingOfOurs) {
  const testing::TestAppBundle app(temp.path());
  // A descriptor a careless start would hand on.
  const FileDescriptor inheritable(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(inheritable);
  ASSERT_TRUE(open(app.appBundle(), false));
  const auto launch = app.launch();
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->at("argument"), "--background");
  EXPECT_EQ(launch->at("own-session"), "yes");
  EXPECT_EQ(launch->at("descriptors"), "0,1,2");
  EXPECT_EQ(launch->at("stdin"), "/dev/null");
  EXPECT_EQ(launch->at("stdout"), "/dev/null");
  EXPECT_EQ(launch->at("cwd"), "/");
}

TEST_F(SystemWorkspaceTest, AnActivatingOpenSaysSo) {
  const testing::TestAppBundle app(temp.path());
  ASSERT_TRUE(open(app.appBundle(), true));
  const auto launch = app.launch();
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->at("argument"), "--activate");
}

}  // namespace
}  // namespace kavori
