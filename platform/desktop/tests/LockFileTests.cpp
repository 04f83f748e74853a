#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/LockFile.hpp"
#include "platform/POSIXError.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using testing::ChildProcess;
using testing::testChildProgram;

class LockFileTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return temp.path() / "assertion.lock"; }
  LockFile lock() const { return LockFile(file()); }

  // What a probe in another process finds.
  std::string probeElsewhere() const {
    ChildProcess probe(testChildProgram(), {"probe", file().string()});
    return probe.readLine().value_or("no answer");
  }

  testing::TempDir temp;
};

TEST_F(LockFileTest, OpensReadWriteOwnerOnlyAndNeverForAnotherProgram) {
  const mode_t previous = ::umask(022);
  const FileDescriptor fd = lock().open();
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_ACCMODE, O_RDWR);
  EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(LockFileTest, ASymbolicLinkInItsPlaceIsNotFollowed) {
  const auto target = temp.path() / "elsewhere";
  std::filesystem::create_symlink(target, file());
  try {
    (void)lock().open();
    FAIL() << "opened through a link";
  } catch (const POSIXError& error) {
    EXPECT_EQ(error.code(), ELOOP);
    EXPECT_EQ(error.errorObject()->domain, "NSPOSIXErrorDomain");
  }
  EXPECT_THROW((void)lock().holdShared(), POSIXError);
  EXPECT_FALSE(std::filesystem::exists(target));
  // A lock file that cannot be opened counts as free.
  EXPECT_FALSE(lock().isLockedElsewhere());
}

TEST_F(LockFileTest, AProbeOfAMissingFileMakesItAndFindsItFree) {
  EXPECT_FALSE(lock().isLockedElsewhere());
  EXPECT_TRUE(std::filesystem::exists(file()));
}

TEST_F(LockFileTest, AFolderThatCannotBeWrittenGivesAnErrorAndAFreeProbe) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const auto folder = temp.path() / "read-only";
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(
      folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const LockFile locked(folder / "assertion.lock");
  EXPECT_FALSE(locked.isLockedElsewhere());
  try {
    (void)locked.holdShared();
    FAIL() << "held a lock on a file that cannot exist";
  } catch (const POSIXError& error) {
    EXPECT_EQ(error.code(), EACCES);
  }
}

TEST_F(LockFileTest, AHoldIsSeenThroughAnyOtherDescriptorUntilItIsClosed) {
  std::optional<FileDescriptor> hold = lock().holdShared();
  EXPECT_TRUE(lock().isLockedElsewhere());
  // Shared holds go together.
  const FileDescriptor second = lock().holdShared();
  hold.reset();
  EXPECT_TRUE(lock().isLockedElsewhere());
}

TEST_F(LockFileTest, AProbeTakesNothingAway) {
  EXPECT_FALSE(lock().isLockedElsewhere());
  EXPECT_FALSE(lock().isLockedElsewhere());
  { const FileDescriptor hold = lock().holdShared(); }
  EXPECT_FALSE(lock().isLockedElsewhere());
}

TEST_F(LockFileTest, AHoldInOneProcessIsHeldForAProbeInAnother) {
  {
    const FileDescriptor hold = lock().holdShared();
    EXPECT_EQ(probeElsewhere(), "held");
  }
  EXPECT_EQ(probeElsewhere(), "free");
}

TEST_F(LockFileTest, AHoldEndsWithTheProcessThatHeldIt) {
  struct Case {
    const char* name;
    bool killed;
  };
  for (const Case c : {Case{"ends normally", false}, Case{"is killed", true}}) {
    SCOPED_TRACE(c.name);
    ChildProcess holder(testChildProgram(), {"hold", file().string()});
    ASSERT_EQ(holder.readLine(), "held");
    EXPECT_TRUE(lock().isLockedElsewhere());
    if (c.killed) {
      ::kill(holder.pid(), SIGKILL);
    } else {
      holder.closeInput();
    }
    holder.wait();
    EXPECT_FALSE(lock().isLockedElsewhere());
  }
}

TEST_F(LockFileTest, AProgramStartedMeanwhileDoesNotKeepTheHold) {
  // The child inherits every descriptor that is not closed on exec, and
  // outlives the hold.
  std::optional<FileDescriptor> hold = lock().holdShared();
  ChildProcess child(testChildProgram(), {"hold", (temp.path() / "other.lock").string()});
  ASSERT_EQ(child.readLine(), "held");
  hold.reset();
  EXPECT_FALSE(lock().isLockedElsewhere());
  EXPECT_EQ(probeElsewhere(), "free");
}

// util-linux flock(1) and our locks are the same flock(2) locks.
TEST_F(LockFileTest, LocksAgreeWithTheFlockCommand) {
  const std::filesystem::path flock = "/usr/bin/flock";
  if (!std::filesystem::exists(flock)) GTEST_SKIP() << "util-linux flock(1) is not installed";
  auto flockRun = [&](std::vector<std::string> options) {
    options.push_back(file().string());
    options.push_back("true");
    return testing::runProgram(flock, options);
  };
  {
    const FileDescriptor hold = lock().holdShared();
    EXPECT_EQ(flockRun({"-n", "-x"}), 1) << "an exclusive lock was granted beside a hold";
    EXPECT_EQ(flockRun({"-n", "-s"}), 0) << "shared locks go together";
  }
  EXPECT_EQ(flockRun({"-n", "-x"}), 0);

  // And the other way round: flock(1) holding the lock while cat waits.
  ChildProcess holder(flock, {"-x", file().string(), "sh", "-c", "echo locked; cat"});
  ASSERT_EQ(holder.readLine(), "locked");
  EXPECT_TRUE(lock().isLockedElsewhere());
  holder.closeInput();
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_FALSE(lock().isLockedElsewhere());
}

TEST(POSIXErrorTest, AnErrnoTheSystemDoesNotKnowBecomesEIO) {
  EXPECT_EQ(POSIXError::fromErrno(EACCES).code(), EACCES);
  EXPECT_EQ(POSIXError::fromErrno(0).code(), EIO);
  EXPECT_EQ(POSIXError::fromErrno(-3).code(), EIO);
  EXPECT_EQ(POSIXError::fromErrno(100000).code(), EIO);
  EXPECT_EQ(POSIXError(EACCES).typeName(), "POSIXError");
  EXPECT_EQ(POSIXError(EACCES).description(), "EACCES: Permission denied");
}

}  // namespace
}  // namespace kavori
