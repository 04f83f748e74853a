#include <gtest/gtest.h>

#include <signal.h>

#include <asio/io_context.hpp>

#include <memory>
#include <string>

#include "Kavori/AppQuit.hpp"
#include "MacCore/PasskeyAssertionLock.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/ManualClock.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestPendingUpdate.hpp"
#include "testing/TestUpdateFeed.hpp"

namespace kavori {
namespace {

using testing::ChildProcess;
using testing::testChildProgram;

// The quit path on virtual time, in this process; the lock is held by a
// second process, as the extension holds it while it answers a sign-in.
class AppQuitTest : public ::testing::Test {
 protected:
  std::shared_ptr<AppQuit> makeQuit(bool withUpdates) {
    std::shared_ptr<SelfUpdate> selfUpdate;
    if (withUpdates) {
      selfUpdate =
          std::make_shared<SelfUpdate>(update, std::make_shared<testing::TestUpdateFeed>(),
                                       PasskeyAssertionLock(lockFile), clock, io.get_executor());
    }
    return AppQuit::make(selfUpdate, clock, io.get_executor(), [this] { ++ends; });
  }
  std::unique_ptr<ChildProcess> holdTheLock() const {
    auto holder = std::make_unique<ChildProcess>(
        testChildProgram(), std::vector<std::string>{"hold", lockFile.string()});
    EXPECT_EQ(holder->readLine(), "held");
    return holder;
  }

  asio::io_context io;
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  testing::TempDir temp;
  std::filesystem::path lockFile = temp.path() / "assertion.lock";
  std::shared_ptr<testing::TestPendingUpdate> update =
      std::make_shared<testing::TestPendingUpdate>();
  int ends = 0;
};

TEST_F(AppQuitTest, WithoutUpdateObjectsOrAWaitingUpdateEveryQuitEndsAtOnce) {
  for (const bool withUpdates : {false, true}) {
    for (const auto source : {AppQuit::Source::person, AppQuit::Source::signal}) {
      ends = 0;
      const auto appQuit = makeQuit(withUpdates);
      appQuit->requestQuit(source);
      EXPECT_EQ(ends, 1);
      EXPECT_TRUE(appQuit->hasEnded());
      appQuit->requestQuit(source);
      clock->advance(60);
      EXPECT_EQ(ends, 1) << "the app is told to end once";
    }
  }
}

TEST_F(AppQuitTest, APersonsQuitWaitsForTheSignInHoweverLongAndASignalAddsItsBound) {
  update->ready.set(true);
  auto holder = holdTheLock();
  const auto appQuit = makeQuit(true);

  appQuit->requestQuit(AppQuit::Source::person);
  EXPECT_TRUE(appQuit->isDeferred());
  clock->advance(600);
  EXPECT_EQ(ends, 0) << "the person's quit has no bound";

  // A signal now: its bound counts from here, and a second one does not
  // move it.
  appQuit->requestQuit(AppQuit::Source::signal);
  clock->advance(3);
  appQuit->requestQuit(AppQuit::Source::signal);
  clock->advance(1.9);
  EXPECT_EQ(ends, 0);
  clock->advance(0.1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(update->installs, 0) << "the sign-in is still being answered";
  clock->advance(60);
  EXPECT_EQ(ends, 1);

  // The self-update logic's own wait for the lock ends when it is free.
  holder->closeInput();
  EXPECT_EQ(holder->wait(), 0);
  clock->advance(1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(clock->sleeperCount(), 0u);
}

TEST_F(AppQuitTest, TheGoAheadBeforeTheBoundEndsTheAppOnceAndCancelsTheBound) {
  update->ready.set(true);
  auto holder = holdTheLock();
  const auto appQuit = makeQuit(true);
  appQuit->requestQuit(AppQuit::Source::signal);
  clock->advance(2);
  EXPECT_EQ(ends, 0);
  holder->closeInput();
  EXPECT_EQ(holder->wait(), 0);
  clock->advance(1);
  EXPECT_EQ(ends, 1) << "the lock was free at the next probe";
  clock->advance(10);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(clock->sleeperCount(), 0u) << "the bound was left waiting";
}

// The quit path in a process of its own, with real signals through the
// self-pipe and virtual time moved by the test.
class QuitAcrossProcessesTest : public AppQuitTest {
 protected:
  std::unique_ptr<ChildProcess> app() const {
    auto program = std::make_unique<ChildProcess>(
        KAVORI_SHELL_UNDER_TEST, std::vector<std::string>{"quit", lockFile.string()});
    EXPECT_EQ(program->readLine(), "ready");
    return program;
  }
  static void tell(ChildProcess& program, const std::string& line) {
    ASSERT_TRUE(program.writeLine(line));
  }
};

TEST_F(QuitAcrossProcessesTest, AQuitWaitsWhileAnotherProcessHoldsTheLockAndGoesOnOnceItIsFree) {
  auto holder = holdTheLock();
  const auto program = app();
  tell(*program, "quit");
  EXPECT_EQ(program->readLine(), "deferred");
  tell(*program, "advance 30");
  EXPECT_EQ(program->readLine(), "at 30.000000") << "it quit while the lock was held";

  holder->closeInput();
  EXPECT_EQ(holder->wait(), 0);
  tell(*program, "advance 1");
  EXPECT_EQ(program->readLine(), "quit");
  EXPECT_EQ(program->wait(), 0);
}

TEST_F(QuitAcrossProcessesTest, SIGTERMAndSIGINTEndTheAppWithinTheirBoundWhileTheLockStaysHeld) {
  const auto holder = holdTheLock();
  for (const int signal : {SIGTERM, SIGINT}) {
    const auto program = app();
    ASSERT_EQ(::kill(program->pid(), signal), 0);
    EXPECT_EQ(program->readLine(), "deferred");
    tell(*program, "advance 4.9");
    EXPECT_EQ(program->readLine(), "at 4.900000");
    tell(*program, "advance 0.1");
    EXPECT_EQ(program->readLine(), "quit");
    EXPECT_EQ(program->wait(), 0) << "signal " << signal << " ended the process itself";
  }
}

}  // namespace
}  // namespace kavori
