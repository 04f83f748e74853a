#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ProgramPath.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

TEST(ProgramPathTest, OnlyAnExecutableFileInAnAbsoluteFolderOfThePathCounts) {
  testing::TempDir temp;
  const auto bin = temp.path() / "bin";
  const auto other = temp.path() / "other";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(other / "settings-tool");  // a folder
  std::ofstream(bin / "plain") << "#!/bin/sh\n";                 // not executable
  std::ofstream(bin / "settings-tool") << "#!/bin/sh\n";
  ::chmod((bin / "settings-tool").c_str(), 0755);

  const std::string path = "relative:" + other.string() + "::" + bin.string();
  EXPECT_EQ(findProgram("settings-tool", path), bin / "settings-tool");
  EXPECT_EQ(findProgram("plain", path), std::nullopt);
  EXPECT_EQ(findProgram("../bin/settings-tool", other.string()), std::nullopt);
  EXPECT_EQ(findProgram("", path), std::nullopt);

  // The working folder is never searched, named or not.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(bin);
  EXPECT_EQ(findProgram("settings-tool", ":.:bin"), std::nullopt);
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace kavori
