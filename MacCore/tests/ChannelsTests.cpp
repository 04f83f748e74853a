/*
 * Tests the channels between the app and its passkey provider extension: a notification that an
 * assertion was answered, a file lock held during an assertion, a dated note saying that the
 * provider started the app, and the opening of the containing app. A hand-driven notification
 * center gives exact signal counts, while child processes show that the notification files and the
 * lock work between programs. Each fixture keeps its files in its own temporary directory. Stream
 * readers run only while the test runs the io_context, which is how a busy reader is imitated.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "MacCore/ContainingApp.hpp"
#include "MacCore/PasskeyAssertionAnswered.hpp"
#include "MacCore/PasskeyAssertionLock.hpp"
#include "MacCore/ProviderStartNote.hpp"
#include "platform/FileNotifyCenter.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/POSIXError.hpp"
#include "testing/Async.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestAppBundle.hpp"

namespace kavori {
namespace {

using testing::ChildProcess;
using testing::testChildProgram;

// Notifications delivered when the test says so, to every live registration.
class ManualNotifyCenter final : public NotifyCenter {
 public:
  struct Registration final : NotifyRegistration {
    Registration(ManualNotifyCenter& center, int id) : center(center), id(id) {}
    // Empties the slot instead of erasing it, so the ids of the other registrations stay valid as
    // indexes. Locals are destroyed in reverse order, so the lock is released before the handler
    // goes.
    ~Registration() override {
      std::function<void()> handler;  // dropped outside the lock: it may end a stream
      std::lock_guard lock(center.mutex_);
      handler = std::move(center.handlers_[id]);
    }
    ManualNotifyCenter& center;
    int id;
  };

  // When set, registerHandler returns null, as a center does that cannot register.
  bool refuses = false;

  // Only records the name. Handlers run when the test calls deliver(), so posting and delivery are
  // tested apart.
  void post(const std::string& name) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(name);
  }
  // The name is ignored: a delivery reaches every live handler, whatever it was registered for.
  std::unique_ptr<NotifyRegistration> registerHandler(const std::string&,
                                                      std::function<void()> handler) override {
    std::lock_guard lock(mutex_);
    if (refuses) return nullptr;
    handlers_.push_back(std::move(handler));
    return std::make_unique<Registration>(*this, static_cast<int>(handlers_.size()) - 1);
  }

  // Delivers once to every live registration.
  void deliver() {
    // The handlers are copied under the lock and called without it, so a handler may use the
    // center again without a deadlock. Slots of ended registrations are empty and are skipped.
    std::vector<std::function<void()>> handlers;
    {
      std::lock_guard lock(mutex_);
      handlers = handlers_;
    }
    for (auto& handler : handlers) {
      if (handler) handler();
    }
  }
  int watching() const {
    std::lock_guard lock(mutex_);
    int live = 0;
    for (const auto& handler : handlers_) live += handler ? 1 : 0;
    return live;
  }
  std::vector<std::string> posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> handlers_;
  std::vector<std::string> posted_;
};

// A reader of the answers stream on the test's executor, counting signals.
struct Reader {
  Reader(asio::io_context& io, AsyncStream<std::monostate> stream) {
    // The counter is captured as its own shared pointer and not through the Reader, so the
    // coroutine can still use it after the Reader is gone.
    auto count = [stream, signals = signals]() -> asio::awaitable<void> {
      for (;;) {
        const std::optional<std::monostate> signal = co_await stream.next();
        if (!signal) co_return;
        ++*signals;
      }
    };
    // The lambda itself is handed over, not a started coroutine: its captures live in the lambda
    // object and must last as long as the coroutine runs.
    task = Task<void>::spawn(io.get_executor(), std::move(count));
  }
  int count() const { return *signals; }

  std::shared_ptr<std::atomic<int>> signals = std::make_shared<std::atomic<int>>(0);
  Task<void> task;
};

class AssertionAnsweredTest : public ::testing::Test {
 protected:
  asio::io_context io;
  std::shared_ptr<ManualNotifyCenter> center = std::make_shared<ManualNotifyCenter>();
  PasskeyAssertionAnswered answered{"G", center};
};

TEST_F(AssertionAnsweredTest, TheNameIsTheAppGroupFollowedByTheSuffix) {
  EXPECT_EQ(answered.name(), "G.passkey-assertion-answered");
  answered.post();
  EXPECT_EQ(center->posted(), std::vector<std::string>{"G.passkey-assertion-answered"});
}

TEST_F(AssertionAnsweredTest, SignalsWhileTheReaderIsBusyLeaveOneWaiting) {
  Reader reader(io, answered.answers());
  // The reader has not run yet, because only drain runs the context. The handler is already
  // registered by answers(), so the three deliveries are not lost but merge into one waiting
  // signal.
  for (int i = 0; i < 3; ++i) center->deliver();
  testing::drain(io);
  EXPECT_EQ(reader.count(), 1);
  // A reader that waits is woken by every signal.
  center->deliver();
  testing::drain(io);
  center->deliver();
  testing::drain(io);
  // One for the burst of three, then one for each of the two deliveries that found the reader
  // waiting.
  EXPECT_EQ(reader.count(), 3);
  reader.task.cancel();
  testing::drain(io);
}

TEST_F(AssertionAnsweredTest, TheWatchLastsUntilTheReaderIsCancelled) {
  Reader reader(io, answered.answers());
  testing::drain(io);
  EXPECT_EQ(center->watching(), 1);
  reader.task.cancel();
  testing::drain(io);
  EXPECT_TRUE(reader.task.isFinished());
  EXPECT_EQ(center->watching(), 0);
  center->deliver();  // nobody listens any more
  EXPECT_EQ(reader.count(), 0);
}

TEST_F(AssertionAnsweredTest, EachStreamHasItsOwnRegistration) {
  Reader first(io, answered.answers());
  Reader second(io, answered.answers());
  testing::drain(io);
  EXPECT_EQ(center->watching(), 2);
  center->deliver();
  // The first signal has been delivered but not yet read. The cancelled reader still counts it, so
  // it ends at 1, while the other goes on to 2.
  first.task.cancel();
  testing::drain(io);
  EXPECT_EQ(center->watching(), 1);
  center->deliver();
  testing::drain(io);
  EXPECT_EQ(first.count(), 1);
  EXPECT_EQ(second.count(), 2);
  second.task.cancel();
  testing::drain(io);
}

TEST_F(AssertionAnsweredTest, AFailedRegistrationGivesAStreamThatNeverYields) {
  center->refuses = true;
  Reader reader(io, answered.answers());
  testing::drain(io);
  // A refused registration leaves the stream open and silent. The reader keeps waiting until it is
  // cancelled and does not see an end.
  EXPECT_FALSE(reader.task.isFinished());
  reader.task.cancel();
  testing::drain(io);
  EXPECT_TRUE(reader.task.isFinished());
  EXPECT_EQ(reader.count(), 0);
}

// Over the real notification files, posted by another process.
TEST(AssertionAnsweredAcrossProcesses, ABurstWakesTheReaderAtLeastOnceAndAtMostAFewTimes) {
  asio::io_context io;
  testing::TempDir temp;
  const auto container = temp.path() / "groups" / "G";
  const PasskeyAssertionAnswered answered("G", std::make_shared<FileNotifyCenter>(container));
  // The watch is set up before the child starts, so none of its posts can come too early.
  Reader reader(io, answered.answers());
  // The reader is busy (its executor does not run) while 200 posts come.
  EXPECT_EQ(
      testing::runProgram(testChildProgram(), {"post", container.string(), answered.name(), "200"}),
      0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Posts from another process arrive in their own time, so the loop polls in short steps up to
  // the deadline. restart() is needed because a context that has run out of work stops, and later
  // runs would return at once.
  while (reader.count() == 0 && std::chrono::steady_clock::now() < deadline) {
    io.run_one_for(std::chrono::milliseconds(5));
    io.restart();
  }
  EXPECT_GE(reader.count(), 1) << "a burst of posts woke nobody";
  testing::drain(io);
  reader.task.cancel();  // ends the watch; nothing more can come
  testing::drain(io);
  // The 200 posts merge while the reader is busy. A few signals are allowed, since some posts may
  // be noticed only after the reader has begun to take them.
  EXPECT_LE(reader.count(), 3);
}

class AssertionLockTest : public ::testing::Test {
 protected:
  // Starts a new process for each probe. A child that dies without a line gives "no answer", which
  // cannot pass for "free".
  std::string probeElsewhere() const {
    ChildProcess probe(testChildProgram(), {"probe", lock.file().string()});
    return probe.readLine().value_or("no answer");
  }

  testing::TempDir temp;
  // Only the path is set here. Tests that need the folder create it themselves, and one relies on
  // its absence. The order of these members matters, as each is built from the one before.
  std::filesystem::path container = temp.path() / "groups" / "G";
  PasskeyAssertionLock lock = PasskeyAssertionLock::inAppGroupContainer(container);
};

TEST_F(AssertionLockTest, TheFileIsAssertionLockDirectlyInTheContainer) {
  EXPECT_EQ(lock.file(), container / "assertion.lock");
  EXPECT_EQ(PasskeyAssertionLock(temp.path() / "x.lock").file(), temp.path() / "x.lock");
}

TEST_F(AssertionLockTest, AProbeOfAMissingFileMakesItOwnerOnlyAndFindsItFree) {
  std::filesystem::create_directories(container);
  EXPECT_FALSE(lock.isHeld());
  struct stat info {};
  ASSERT_EQ(::stat(lock.file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AssertionLockTest, WithoutAContainerThereIsNoHoldAndTheProbeFindsItFree) {
  // With no folder the file cannot be made, and the probe reports free instead of throwing. hold()
  // does throw, so a caller never believes it has a lock that does not exist.
  EXPECT_FALSE(lock.isHeld());
  try {
    (void)lock.hold();
    FAIL() << "held a lock without a file";
  } catch (const POSIXError& error) {
    EXPECT_EQ(error.code(), ENOENT);
  }
}

TEST_F(AssertionLockTest, AHoldInOneProcessIsHeldForTheProbeInAnother) {
  std::filesystem::create_directories(container);
  auto hold = lock.hold();
  // Close-on-exec keeps the descriptor out of programs started during a hold. An inherited copy
  // would keep the lock after the holder let go.
  EXPECT_NE(::fcntl(hold->descriptor(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(probeElsewhere(), "held");
  // The probe sees the hold from the holder's own process too, which a lock owned by the process,
  // such as an fcntl record lock, would not show.
  EXPECT_TRUE(lock.isHeld());
  // A copy of the hold keeps it.
  auto copy = hold;
  hold.reset();
  EXPECT_EQ(probeElsewhere(), "held");
  copy.reset();
  EXPECT_EQ(probeElsewhere(), "free");
  EXPECT_FALSE(lock.isHeld());
}

TEST_F(AssertionLockTest, AHoldReleasedByTheExitOfItsProcessFreesTheLock) {
  std::filesystem::create_directories(container);
  ChildProcess extension(testChildProgram(), {"hold", lock.file().string()});
  // Waiting for this line makes sure that the child has the lock before the probe.
  ASSERT_EQ(extension.readLine(), "held");
  EXPECT_TRUE(lock.isHeld());
  ::kill(extension.pid(), SIGKILL);
  // SIGKILL leaves the child no chance to clean up, so the lock goes only because the system
  // closes its files. Waiting for the exit keeps the probe from coming too early.
  extension.wait();
  EXPECT_FALSE(lock.isHeld());
}

TEST_F(AssertionLockTest, TheAppStartedThroughTheContainingAppDoesNotKeepTheLock) {
  const testing::TestAppBundle bundle(temp.path());
  std::filesystem::create_directories(container);
  // Before the pool: a pool thread may still be inside its post to the
  // context when the test's wait has ended.
  asio::io_context io;
  WorkerPool pool{1};
  ContainingApp app(PasskeyAssertionAnswered("G", std::make_shared<ManualNotifyCenter>()),
                    bundle.extensionBundle(), std::make_shared<SystemWorkspace>(pool));
  // Taken before the app is opened, so that the new process would inherit the descriptor if it
  // could.
  auto hold = lock.hold();
  ASSERT_TRUE(testing::runAsync(io, app.openInBackground()));
  ASSERT_TRUE(bundle.launch()) << "the app did not start";
  hold.reset();
  // The app still runs, and holds nothing.
  EXPECT_FALSE(lock.isHeld());
  EXPECT_EQ(probeElsewhere(), "free");
}

TEST_F(AssertionLockTest, TheFlockCommandCannotLockExclusivelyWhileAHoldIsOpen) {
  const std::filesystem::path flock = "/usr/bin/flock";
  if (!std::filesystem::exists(flock)) GTEST_SKIP() << "util-linux flock(1) is not installed";
  std::filesystem::create_directories(container);
  auto hold = lock.hold();
  // With -n, flock gives up at once with exit code 1 when the lock is taken. Otherwise it runs the
  // given command, and "true" exits with 0.
  EXPECT_EQ(testing::runProgram(flock, {"-n", "-x", lock.file().string(), "true"}), 1);
  hold.reset();
  EXPECT_EQ(testing::runProgram(flock, {"-n", "-x", lock.file().string(), "true"}), 0);
}

class StartNoteTest : public ::testing::Test {
 protected:
  static constexpr Date now{800000000};

  testing::TempDir temp;
  // The app group's suite as both programs keep it, in a file.
  std::shared_ptr<UserDefaults> defaults = std::make_shared<FileUserDefaults>(temp.path(), "G");
  ProviderStartNote note{defaults};
};

TEST_F(StartNoteTest, ANoteCountsWhenItWasLeftZeroToSixtySecondsBefore) {
  struct Case {
    const char* name;
    std::optional<PlistValue> stored;
    bool counts;
    bool removed;
  };
  // Both ends of the range count: an age of 0 s or 60 s passes, while 60.001 s is too old and 1 s
  // in the future is refused. A date is removed even when it does not count, but a value of
  // another type is left as it was.
  const std::vector<Case> cases{
      {"left at that moment", PlistValue(now), true, true},
      {"left 60 s before", PlistValue(now.addingTimeInterval(-60)), true, true},
      {"left 60.001 s before", PlistValue(now.addingTimeInterval(-60.001)), false, true},
      {"dated 1 s after", PlistValue(now.addingTimeInterval(1)), false, true},
      {"a text", PlistValue("2026-01-01T00:00:00Z"), false, false},
      {"no note", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored) {
      defaults->set(std::string(ProviderStartNote::key), *c.stored);
    } else {
      defaults->remove(std::string(ProviderStartNote::key));
    }
    EXPECT_EQ(note.take(now), c.counts);
    // Read by the literal key, so the test also pins the name under which both programs find the
    // note.
    const auto after = defaults->object("started-by-the-passkey-provider");
    // Nothing may remain if the note was taken or if none was stored; only the text stays.
    EXPECT_EQ(!after.has_value(), c.removed || !c.stored);
    if (!c.removed && c.stored) {
      EXPECT_EQ(after, c.stored);
    }
  }
}

TEST_F(StartNoteTest, ANoteIsTakenOnce) {
  note.leave(now.addingTimeInterval(-5));
  EXPECT_TRUE(note.take(now));
  EXPECT_FALSE(note.take(now));
}

TEST_F(StartNoteTest, LeavingReplacesAndWithdrawingRemoves) {
  note.leave(now.addingTimeInterval(-100));
  note.leave(now.addingTimeInterval(-1));
  EXPECT_EQ(defaults->date("started-by-the-passkey-provider"), now.addingTimeInterval(-1));
  // What one program leaves, the other reads from the file.
  EXPECT_TRUE(ProviderStartNote(std::make_shared<FileUserDefaults>(temp.path(), "G")).take(now));
  note.leave(now);
  note.withdraw();
  EXPECT_FALSE(defaults->object("started-by-the-passkey-provider"));
}

TEST_F(StartNoteTest, ASuiteThatRefusesWritesDoesNotMakeTheNoteFail) {
  // A file where the suite's folder should be: nothing can be written.
  std::ofstream(temp.path() / "blocked");
  // The suite's folder path is a plain file, so a write fails. The note is simply not kept, and
  // take() finds nothing.
  const ProviderStartNote blocked(std::make_shared<FileUserDefaults>(temp.path() / "blocked", "G"));
  EXPECT_NO_THROW(blocked.leave(now));
  EXPECT_FALSE(blocked.take(now));
  EXPECT_NO_THROW(blocked.withdraw());
}

class ContainingAppTest : public ::testing::Test {
 protected:
  ContainingApp app(const std::filesystem::path& extension) {
    return ContainingApp(PasskeyAssertionAnswered("G", center), extension, workspace);
  }

  asio::io_context io;
  WorkerPool pool{1};
  std::shared_ptr<ManualNotifyCenter> center = std::make_shared<ManualNotifyCenter>();
  std::shared_ptr<Workspace> workspace = std::make_shared<SystemWorkspace>(pool);
  testing::TempDir temp;
};

TEST_F(ContainingAppTest, TheAppBundleIsThreeFoldersAboveTheExtensionsBundle) {
  const std::filesystem::path extension =
      "/Applications/Kavori.app/Contents/PlugIns/KavoriCredentialProvider.appex";
  EXPECT_EQ(app(extension).appBundle(), "/Applications/Kavori.app");
  // A path that ends in a slash has an empty last component, so three plain parent steps would
  // stop at /Applications/Kavori.app/Contents.
  EXPECT_EQ(app(extension.string() + "/").appBundle(), "/Applications/Kavori.app");
}

TEST_F(ContainingAppTest, OpeningInTheBackgroundAndToSetUpSayWhichTheyAre) {
  struct Case {
    const char* name;
    bool activating;
    const char* argument;
  };
  for (const Case c :
       {Case{"in the background", false, "--background"}, Case{"to set up", true, "--activate"}}) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so the launch record read below cannot come from the case
    // before.
    const testing::TempDir folder;
    const testing::TestAppBundle bundle(folder.path());
    ContainingApp containing = app(bundle.extensionBundle());
    const bool opened = testing::runAsync(
        io, c.activating ? containing.openToSetUp() : containing.openInBackground());
    EXPECT_TRUE(opened);
    const auto launch = bundle.launch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->at("argument"), c.argument);
  }
}

TEST_F(ContainingAppTest, AnAppThatWasMovedOrDeletedIsNotOpened) {
  std::filesystem::path extension;
  {
    const testing::TestAppBundle bundle(temp.path());
    extension = bundle.extensionBundle();
  }
  // The bundle object is gone but its folder is still on disk. Moving it leaves the remembered
  // extension path pointing at nothing.
  std::filesystem::rename(temp.path() / "Kavori.app", temp.path() / "Moved.app");
  EXPECT_FALSE(testing::runAsync(io, app(extension).openInBackground()));
  std::filesystem::remove_all(temp.path() / "Moved.app");
  EXPECT_FALSE(testing::runAsync(io, app(extension).openToSetUp()));
}

TEST_F(ContainingAppTest, AnAnsweredAssertionPostsTheNotification) {
  // No such bundle exists: posting the notification does not depend on the app being there.
  app("/A.app/Contents/PlugIns/E.appex").assertionAnswered();
  EXPECT_EQ(center->posted(), std::vector<std::string>{"G.passkey-assertion-answered"});
}

}  // namespace
}  // namespace kavori
