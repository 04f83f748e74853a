#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/VariableAssignments.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

TEST(VariableAssignmentsTest, ValuesAreReadAsTheShellAssignsThemWithoutRunningAnything) {
  struct Row {
    std::string text;
    std::optional<std::string> value;
  };
  const std::vector<Row> rows = {
      {"NAME=Debian", "Debian"},
      {"NAME=\"Debian GNU/Linux\"", "Debian GNU/Linux"},
      {"  NAME='Fedora Linux'  \r", "Fedora Linux"},
      {"NAME=\"Lennart\\'s \\\"Laptop\\\" \\$HOME \\`id\\` \\\\\"",
       "Lennart\\'s \"Laptop\" $HOME `id` \\"},
      {"NAME='no \\\"escapes\\\" in single quotes'", "no \\\"escapes\\\" in single quotes"},
      {"NAME=$(rm -rf /)", "$(rm -rf /)"},
      {"NAME=\"\"", ""},
      {"NAME=", ""},
      // A quote left open, or text after the closing one, is no value.
      {"NAME=\"open", std::nullopt},
      {"NAME=\"a\"b", std::nullopt},
      {"# NAME=commented", std::nullopt},
      {"OTHER NAME=x", std::nullopt},
      {"NAME=first\nNAME=last", "last"},
      {"NAME=kept\nNAME=\"broken", "kept"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(VariableAssignments(row.text).value("NAME"), row.value) << row.text;
  }
}

TEST(VariableAssignmentsTest, TheOsReleaseFirstReadableCounts) {
  testing::TempDir root;
  EXPECT_FALSE(VariableAssignments::osRelease(root.path()));
  std::filesystem::create_directories(root.path() / "usr/lib");
  std::ofstream(root.path() / "usr/lib/os-release") << "ID=vendor\nBUILD_ID=2024.1\n";
  EXPECT_EQ(VariableAssignments::osRelease(root.path())->value("ID"), "vendor");

  // /etc/os-release overrides the vendor's file whole, not key by key.
  std::filesystem::create_directories(root.path() / "etc");
  std::ofstream(root.path() / "etc/os-release") << "ID=local\n";
  const auto release = VariableAssignments::osRelease(root.path());
  EXPECT_EQ(release->value("ID"), "local");
  EXPECT_EQ(release->value("BUILD_ID"), std::nullopt);
}

}  // namespace
}  // namespace kavori
