#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "MacCore/SelfUpdate.hpp"
#include "platform/Error.hpp"
#include "testing/Async.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/ManualClock.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestPendingUpdate.hpp"
#include "testing/TestUpdateFeed.hpp"

namespace kavori {
namespace {

using Answer = SelfUpdate::QuitAnswer;
using testing::ChildProcess;
using testing::testChildProgram;

class SelfUpdateTest : public ::testing::Test {
 protected:
  SelfUpdateTest() { std::filesystem::create_directories(container); }

  // A quit whose go-ahead notes the time on the continuous clock.
  Answer quit() {
    return selfUpdate.quit([this] { goAheads.push_back(clock->uptime() - startUptime); });
  }
  // The framework takes the permission: nothing waits any more.
  void installStarted() {
    selfUpdate.restartNow();
    ASSERT_EQ(update->installs, 1);
    ASSERT_FALSE(update->ready.get());
    ASSERT_TRUE(selfUpdate.isInstalling());
  }

  asio::io_context io;
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  const TimeInterval startUptime = clock->uptime();
  testing::TempDir temp;
  std::filesystem::path container = temp.path() / "groups" / "G";
  PasskeyAssertionLock lock = PasskeyAssertionLock::inAppGroupContainer(container);
  std::shared_ptr<testing::TestPendingUpdate> update =
      std::make_shared<testing::TestPendingUpdate>();
  std::shared_ptr<testing::TestUpdateFeed> feed = std::make_shared<testing::TestUpdateFeed>();
  SelfUpdate selfUpdate{update, feed, lock, clock, io.get_executor()};
  std::vector<TimeInterval> goAheads;
};

TEST_F(SelfUpdateTest, WithNothingWaitingAQuitGoesAheadWithoutTouchingTheLockFile) {
  EXPECT_EQ(quit(), Answer::now);
  EXPECT_FALSE(std::filesystem::exists(lock.file()));
  selfUpdate.restartNow();
  EXPECT_FALSE(std::filesystem::exists(lock.file()));
  EXPECT_EQ(update->installs, 0);
  EXPECT_FALSE(selfUpdate.isInstalling());
}

TEST_F(SelfUpdateTest, AWaitingUpdateIsInstalledOnlyWhenNoSignInIsAnswered) {
  update->ready.set(true);
  EXPECT_TRUE(selfUpdate.updateWaiting());
  {
    const auto answering = lock.hold();
    selfUpdate.restartNow();
    EXPECT_EQ(update->installs, 0);
    EXPECT_FALSE(selfUpdate.isInstalling());
    EXPECT_EQ(quit(), Answer::later);
    testing::drain(io);  // the deferred quit's first probe
    EXPECT_TRUE(goAheads.empty());
  }
  installStarted();
  // The deferred quit sees the lock free at its next probe.
  clock->advance(1);
  EXPECT_EQ(goAheads, std::vector<TimeInterval>{1});
}

TEST_F(SelfUpdateTest, ADeferredQuitProbesAtOnceWithoutAFirstSleep) {
  update->ready.set(true);
  {
    const auto answering = lock.hold();
    EXPECT_EQ(quit(), Answer::later);
  }
  // The answer ended before the deferred quit began.
  testing::drain(io);
  EXPECT_EQ(goAheads, std::vector<TimeInterval>{0});
  EXPECT_EQ(clock->sleeperCount(), 0u);
}

TEST_F(SelfUpdateTest, ALockFileThatCannotBeOpenedCountsAsFree) {
  std::filesystem::remove_all(container);
  update->ready.set(true);
  EXPECT_EQ(quit(), Answer::now);
  installStarted();
  EXPECT_EQ(quit(), Answer::now);  // installing, and still nothing can hold the lock

  update->installs = 0;
  update->ready.set(true);
  auto loop =
      Task<void>::spawn(io.get_executor(), [this] { return selfUpdate.restartAtQuietMoments(); });
  testing::drain(io);
  clock->advance(SelfUpdate::quietMomentInterval);
  EXPECT_EQ(update->installs, 1);
  loop.cancel();
  testing::drain(io);
}

TEST(SelfUpdateAcrossProcesses, ADeferredQuitGoesAheadAtTheFirstProbeAfterTheOtherProcessLetsGo) {
  // The extension, in a process of its own, answers a sign-in for 2.5 s
  // more; the app's clock is virtual, the lock real.
  asio::io_context io;
  auto clock = std::make_shared<testing::ManualClock>(io);
  const TimeInterval askedAt = clock->uptime();
  testing::TempDir temp;
  const auto lock = PasskeyAssertionLock::inAppGroupContainer(temp.path());
  auto update = std::make_shared<testing::TestPendingUpdate>();
  update->ready.set(true);
  SelfUpdate selfUpdate(update, std::make_shared<testing::TestUpdateFeed>(), lock, clock,
                        io.get_executor());

  ChildProcess extension(testChildProgram(), {"hold", lock.file().string()});
  ASSERT_EQ(extension.readLine(), "held");
  std::vector<TimeInterval> goAheads;
  ASSERT_EQ(selfUpdate.quit([&] { goAheads.push_back(clock->uptime() - askedAt); }), Answer::later);

  testing::drain(io);  // the first probe, at once
  EXPECT_EQ(clock->sleeperCount(), 1u);
  clock->advance(1);  // 1 s
  clock->advance(1);  // 2 s
  clock->advance(0.5);
  EXPECT_TRUE(goAheads.empty()) << "went ahead while the other process held the lock";
  EXPECT_TRUE(lock.isHeld());

  extension.closeInput();  // 2.5 s: the answer ends
  ASSERT_EQ(extension.wait(), 0);
  EXPECT_TRUE(goAheads.empty()) << "a deferred quit looks only at its probes";
  clock->advance(0.5);  // 3 s
  EXPECT_EQ(goAheads, std::vector<TimeInterval>{3});
  EXPECT_EQ(clock->sleeperCount(), 0u);
  EXPECT_EQ(update->installs, 0) << "quitting installs nothing itself";
}

TEST(SelfUpdateAcrossProcesses, TheQuietMomentLoopInstallsNothingWhileTheLockIsHeld) {
  asio::io_context io;
  auto clock = std::make_shared<testing::ManualClock>(io);
  testing::TempDir temp;
  const auto lock = PasskeyAssertionLock::inAppGroupContainer(temp.path());
  auto update = std::make_shared<testing::TestPendingUpdate>();
  update->ready.set(true);
  SelfUpdate selfUpdate(update, std::make_shared<testing::TestUpdateFeed>(), lock, clock,
                        io.get_executor());
  auto loop =
      Task<void>::spawn(io.get_executor(), [&] { return selfUpdate.restartAtQuietMoments(); });
  testing::drain(io);

  auto extension = std::make_unique<ChildProcess>(
      testChildProgram(), std::vector<std::string>{"hold", lock.file().string()});
  ASSERT_EQ(extension->readLine(), "held");
  clock->advance(SelfUpdate::quietMomentInterval - 1);
  EXPECT_EQ(update->installs, 0) << "woke before its interval";
  clock->advance(1);  // the first wake-up, while the lock is held
  EXPECT_EQ(update->installs, 0);
  EXPECT_FALSE(selfUpdate.isInstalling());

  extension->closeInput();
  ASSERT_EQ(extension->wait(), 0);
  extension.reset();
  clock->advance(SelfUpdate::quietMomentInterval - 1);
  EXPECT_EQ(update->installs, 0) << "a held lock brings the next attempt no closer";
  clock->advance(1);
  EXPECT_EQ(update->installs, 1);
  EXPECT_TRUE(selfUpdate.isInstalling());

  loop.cancel();
  testing::drain(io);
  EXPECT_TRUE(loop.isFinished());
  EXPECT_EQ(clock->sleeperCount(), 0u);
  EXPECT_THROW(testing::runAsync(io, loop.value()), CancellationError);
}

TEST_F(SelfUpdateTest, WhileInstallingAQuitWaitsForTheLockEvenWithNothingWaiting) {
  update->ready.set(true);
  installStarted();
  auto answering = lock.hold();
  EXPECT_EQ(quit(), Answer::later);
  testing::drain(io);
  clock->advance(1);
  clock->advance(1);
  EXPECT_TRUE(goAheads.empty());
  answering.reset();
  clock->advance(1);
  EXPECT_EQ(goAheads, std::vector<TimeInterval>{3});
}

TEST_F(SelfUpdateTest, AnUpdateThatStopsWaitingLetsADeferredQuitGoAheadWhileTheLockIsHeld) {
  update->ready.set(true);
  const auto answering = lock.hold();
  EXPECT_EQ(quit(), Answer::later);
  testing::drain(io);
  clock->advance(1);
  EXPECT_TRUE(goAheads.empty());
  update->ready.set(false);  // the framework withdrew it; nothing installs
  clock->advance(1);
  EXPECT_EQ(goAheads, std::vector<TimeInterval>{2});
}

TEST_F(SelfUpdateTest, AFailedInstallIsNoLongerInstalling) {
  // The feed says so: its next answer, a failure, came after the install
  // was asked for.
  feed->hear({UpdateCheckResult::Answer::found, Date{10}});
  update->ready.set(true);
  installStarted();
  const auto answering = lock.hold();
  EXPECT_EQ(quit(), Answer::later);
  testing::drain(io);
  clock->advance(1);
  EXPECT_TRUE(goAheads.empty());

  feed->hear({UpdateCheckResult::Answer::failed, Date{20}});
  EXPECT_FALSE(selfUpdate.isInstalling());
  clock->advance(1);
  EXPECT_EQ(goAheads, std::vector<TimeInterval>{2}) << "the deferred quit waited for nothing";
  EXPECT_EQ(quit(), Answer::now) << "a failed install deferred a quit";
  // A later check finding the version again does not bring the install back.
  feed->hear({UpdateCheckResult::Answer::found, Date{30}});
  EXPECT_FALSE(selfUpdate.isInstalling());
}

TEST_F(SelfUpdateTest, AnInstallThatAsksForPermissionAgainHasFailed) {
  update->ready.set(true);
  installStarted();
  update->ready.set(true);  // the framework asks again: the install did not go ahead
  EXPECT_FALSE(selfUpdate.isInstalling());
  update->ready.set(false);
  EXPECT_FALSE(selfUpdate.isInstalling()) << "noticed once, the failure stays noticed";

  // A new attempt installs again.
  update->ready.set(true);
  update->installs = 0;
  installStarted();
  const auto answering = lock.hold();
  EXPECT_EQ(quit(), Answer::later);
}

TEST_F(SelfUpdateTest, AnInstallThatSucceedsStaysInstallingUntilTheAppQuits) {
  feed->hear({UpdateCheckResult::Answer::found, Date{10}});
  update->ready.set(true);
  installStarted();
  feed->checking.set(true);  // the framework's own cycle moving on is no answer
  feed->checking.set(false);
  clock->advance(3600);
  EXPECT_TRUE(selfUpdate.isInstalling());
}

}  // namespace
}  // namespace kavori
