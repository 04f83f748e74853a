// Reading a file that anyone may have replaced: nothing in its place can hold
// the reader, mislead it or swamp it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <variant>

#include "platform/CheckedFile.hpp"
#include "testing/HostileFiles.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

namespace fs = std::filesystem;
using Case = CheckedFileErrorCase;
using Owner = CheckedFile::Owner;

void writeFile(const fs::path& file, const std::string& text, fs::perms mode) {
  std::ofstream(file, std::ios::binary) << text;
  fs::permissions(file, mode);
}

using Outcome = std::variant<std::string, Case>;

constexpr fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;

// What reading `file` under `owner` with a bound of 16 bytes gives: its
// text, or the case of the refusal.
Outcome outcome(const fs::path& file, Owner owner) {
  try {
    return CheckedFile::read(file, {16, owner});
  } catch (const CheckedFileError& e) {
    EXPECT_FALSE(e.reason().empty());
    EXPECT_EQ(e.reason().find(file.string()), std::string::npos) << "the reason names no path";
    return e.kind();
  }
}

TEST(CheckedFile, OnlyAPlainFileWithinItsBoundAndItsOwnersRulesIsRead) {
  testing::TempDir temp;
  const fs::path elsewhere = temp.path() / "elsewhere";
  writeFile(elsewhere, "secret", rw);
  struct Row {
    const char* what;
    std::function<void(const fs::path&)> plant;
    Owner owner;
    Outcome expected;
  };
  const Row rows[] = {
      {"the person's own", [](const fs::path& f) { writeFile(f, "mine", rw); }, Owner::person,
       std::string("mine")},
      {"readable by others, for data",
       [](const fs::path& f) {
         writeFile(f, "mine", rw | fs::perms::group_read | fs::perms::others_read);
       },
       Owner::person, std::string("mine")},
      {"exactly the bound", [](const fs::path& f) { writeFile(f, std::string(16, 'x'), rw); },
       Owner::person, std::string(16, 'x')},
      {"missing", [](const fs::path&) {}, Owner::person, Case::notFound},
      {"a link to a good file", [&](const fs::path& f) { testing::plantLink(f, elsewhere); },
       Owner::anyone, Case::notRegularFile},
      {"a FIFO", [](const fs::path& f) { testing::plantFIFO(f); }, Owner::anyone,
       Case::notRegularFile},
      {"a folder", [](const fs::path& f) { fs::create_directory(f); }, Owner::anyone,
       Case::notRegularFile},
      {"a byte over the bound", [](const fs::path& f) { writeFile(f, std::string(17, 'x'), rw); },
       Owner::anyone, Case::tooLarge},
      {"a gigabyte", [](const fs::path& f) { testing::plantGigabyte(f); }, Owner::anyone,
       Case::tooLarge},
      {"writable by the group, for data",
       [](const fs::path& f) { writeFile(f, "mine", rw | fs::perms::group_write); }, Owner::person,
       Case::tooOpen},
      {"readable by others, for a secret",
       [](const fs::path& f) { writeFile(f, "mine", rw | fs::perms::others_read); },
       Owner::personOnly, Case::tooOpen},
      {"0600, for a secret", [](const fs::path& f) { writeFile(f, "mine", rw); }, Owner::personOnly,
       std::string("mine")},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path file = temp.path() / ("file-" + std::to_string(n++));
    row.plant(file);
    EXPECT_EQ(outcome(file, row.owner), row.expected);
  }
}

// As ssh takes a private key: a file another user could have written, or
// placed, is not the person's, whatever its mode.
TEST(CheckedFile, AnotherUsersFileIsTheOwnersOnlyForAnyonesFiles) {
  testing::TempDir temp;
  const fs::path file = temp.path() / "theirs";
  writeFile(file, "theirs", rw);
  if (!testing::giveToAnotherUser(file)) GTEST_SKIP() << "no second user: only root can make one";
  EXPECT_EQ(outcome(file, Owner::person), Outcome(Case::otherOwner));
  EXPECT_EQ(outcome(file, Owner::personOnly), Outcome(Case::otherOwner));
  EXPECT_EQ(outcome(file, Owner::anyone), Outcome(std::string("theirs")));
}

}  // namespace
}  // namespace kavori
