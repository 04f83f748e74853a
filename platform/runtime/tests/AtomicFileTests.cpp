#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.hpp"
#include "testing/FileLook.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using testing::contentsOf;
using testing::modeOf;
using testing::namesIn;

// Sets the umask for one test and puts the old one back.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(AtomicFile, AReplacementIsWholeWithItsModeAndLeavesNothingBeside) {
  const testing::TempDir folder;
  const auto file = folder.path() / "list.json";
  const Umask mask(077);
  replaceFileAtomically(file, "first", 0640);
  replaceFileAtomically(file, std::string("new\0bytes", 9), 0640);
  EXPECT_EQ(contentsOf(file), std::string("new\0bytes", 9));
  EXPECT_EQ(modeOf(file), 0640u) << "whatever the umask";
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"list.json"});

  EXPECT_THROW(replaceFileAtomically(folder.path() / "gone" / "list.json", "x"), std::system_error);
  EXPECT_EQ(contentsOf(file), std::string("new\0bytes", 9));
}

TEST(AtomicFile, ACreationNeverReplacesAFileThatIsThere) {
  const testing::TempDir folder;
  const auto file = folder.path() / "key";
  EXPECT_TRUE(createFileAtomically(file, "mine"));
  EXPECT_EQ(contentsOf(file), "mine");
  EXPECT_EQ(modeOf(file), 0600u);

  EXPECT_FALSE(createFileAtomically(file, "theirs")) << "the first writer's file counts";
  EXPECT_EQ(contentsOf(file), "mine");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"key"});

  EXPECT_THROW(createFileAtomically(folder.path() / "gone" / "key", "x"), std::system_error);
}

}  // namespace
}  // namespace kavori
