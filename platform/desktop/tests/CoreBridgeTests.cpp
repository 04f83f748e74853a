#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/CoreBridge.hpp"
#include "platform/Observed.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/ManualGuiQueue.hpp"

namespace kavori {
namespace {

using namespace std::chrono_literals;

// A model on the core with one observable value.
struct Counter {
  Observed<int> value{0};
  Observed<std::string> label{"zero"};
};

// Both sides on the test's thread: the core is `io`, run by hand, and the GUI
// thread is `gui`, run by hand.
class CoreBridgeTest : public ::testing::Test {
 protected:
  void core() { testing::drain(io); }
  // Runs both sides until neither has anything left.
  void settle() {
    for (int i = 0; i < 100; ++i) {
      core();
      if (gui.run() == 0) {
        core();
        if (gui.run() == 0) return;
      }
    }
  }

  asio::io_context io;
  testing::ManualGuiQueue gui;
  CoreBridge bridge{io.get_executor(), gui.post()};
};

TEST_F(CoreBridgeTest, APostedActionRunsOnTheCoreAndItsResultComesBackThroughTheGuiQueue) {
  std::vector<std::string> events;
  auto action = [&events]() -> asio::awaitable<int> {
    events.push_back("core");
    co_return 42;
  };
  bridge.post(std::move(action),
              [&events](int value) { events.push_back("gui " + std::to_string(value)); });
  EXPECT_TRUE(events.empty()) << "the action ran in the poster's turn";
  core();
  EXPECT_EQ(events, std::vector<std::string>{"core"}) << "the result came back at once";
  gui.run();
  EXPECT_EQ(events, (std::vector<std::string>{"core", "gui 42"}));
}

TEST_F(CoreBridgeTest, AFailedOrCancelledActionIsLoggedOrDroppedAndCallsNothing) {
  testing::ScopedLogCapture logs;
  bool called = false;
  auto fails = []() -> asio::awaitable<void> {
    throw std::runtime_error("refused");
    co_return;
  };
  bridge.post(std::move(fails), [&called] { called = true; });
  // Waits until it is cancelled.
  std::optional<CancellableContinuation<void>> parked;
  auto waits = [&parked]() -> asio::awaitable<void> {
    auto park = [&parked](CancellableContinuation<void> c) { parked = c; };
    co_await withCancellableContinuation<void>(std::move(park));
  };
  const Task<void> waiting = bridge.post(std::move(waits), [&called] { called = true; });
  core();
  waiting.cancel();
  settle();
  EXPECT_FALSE(called);
  const auto records = logs.sink().records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::error);
  EXPECT_EQ(records[0].redacted(), "An action posted from the GUI failed: <private>");
}

TEST_F(CoreBridgeTest,
       APublicationDeliversNowAndAfterEachChangeOnlyTheNewestAndNothingOnceStopped) {
  Counter counter;
  std::vector<int> shown;
  Publication publication = bridge.publish<int>([&counter] { return counter.value.get(); },
                                                [&shown](int value) { shown.push_back(value); });
  settle();
  EXPECT_EQ(shown, std::vector<int>{0});

  counter.value.set(1);
  settle();
  EXPECT_EQ(shown, (std::vector<int>{0, 1}));

  // Three changes before the GUI thread gets to them: one delivery, the newest.
  counter.value.set(2);
  core();
  counter.value.set(3);
  core();
  counter.value.set(4);
  core();
  gui.run();
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 4}));

  // What another value would change is not heard: the read did not touch it.
  counter.label.set("four");
  settle();
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 4}));

  // A delivery already queued when the publication stops is not made.
  counter.value.set(5);
  core();
  publication.stop();
  settle();
  counter.value.set(6);
  settle();
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 4}));
}

TEST_F(CoreBridgeTest, OnGuiRunsTheJobOnTheGuiSideAndResumesTheCoreWithItsResultOrFailure) {
  std::vector<std::string> events;
  auto job = [&events] {
    events.push_back("gui");
    return std::string("visible");
  };
  auto ask = [this, &events, job]() -> asio::awaitable<std::string> {
    std::string answer = co_await bridge.onGui(job);
    events.push_back("core " + answer);
    co_return answer;
  };
  const Task<std::string> asked = Task<std::string>::spawn(io.get_executor(), ask);
  core();
  EXPECT_TRUE(events.empty());
  gui.run();
  EXPECT_EQ(events, std::vector<std::string>{"gui"});
  core();
  EXPECT_EQ(events, (std::vector<std::string>{"gui", "core visible"}));

  auto throws = []() -> int { throw std::runtime_error("no window"); };
  auto failing = [this, throws]() -> asio::awaitable<int> {
    co_return co_await bridge.onGui(throws);
  };
  const Task<int> failed = Task<int>::spawn(io.get_executor(), failing);
  settle();
  EXPECT_THROW(testing::runAsync(io, failed.value()), std::runtime_error);
}

TEST_F(CoreBridgeTest, AWaitTheGuiEndsResumesTheCoreAndACancellationIsHandledOnTheGuiSide) {
  std::optional<CancellableContinuation<bool>> question;
  std::vector<std::string> events;
  auto ask = [&question, &events](CancellableContinuation<bool> c) {
    events.push_back("shown");
    question = c;
  };
  auto dismiss = [&events](CancellableContinuation<bool> c) {
    events.push_back("dismissed");
    c.resume(false);
  };
  auto waits = [this, ask, dismiss]() -> asio::awaitable<bool> {
    co_return co_await bridge.awaitGui<bool>(ask, dismiss);
  };

  const Task<bool> answered = Task<bool>::spawn(io.get_executor(), waits);
  settle();
  ASSERT_TRUE(question);
  EXPECT_FALSE(answered.isFinished());
  question->resume(true);
  settle();
  EXPECT_TRUE(testing::runAsync(io, answered.value()));

  question.reset();
  const Task<bool> cancelled = Task<bool>::spawn(io.get_executor(), waits);
  settle();
  cancelled.cancel();
  core();
  EXPECT_FALSE(cancelled.isFinished()) << "the GUI side has not handled the cancellation yet";
  settle();
  EXPECT_FALSE(testing::runAsync(io, cancelled.value()));
  EXPECT_EQ(events, (std::vector<std::string>{"shown", "shown", "dismissed"}));
}

// The core on a thread of its own, as in the app, and this thread as the GUI
// thread: a publication followed through many changes made on the core ends
// with the newest value, and a posted action's result comes back here.
TEST(CoreBridgeThreadsTest, TheCoreOnItsOwnThreadPublishesToTheGuiThread) {
  asio::io_context io;
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<UniqueFunction<void()>> jobs;
  CoreBridge bridge(io.get_executor(), [&](UniqueFunction<void()> job) {
    std::lock_guard lock(mutex);
    jobs.push_back(std::move(job));
    posted.notify_all();
  });
  // Runs GUI jobs until `done` holds; real time only bounds a broken run.
  auto runGuiUntil = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::unique_lock lock(mutex);
      posted.wait_for(lock, 10ms, [&] { return !jobs.empty(); });
      std::deque<UniqueFunction<void()>> ready;
      ready.swap(jobs);
      lock.unlock();
      for (auto& job : ready) job();
    }
    return done();
  };

  auto counter = std::make_shared<Counter>();
  auto work = asio::make_work_guard(io);
  std::thread core([&io] { io.run(); });

  int last = -1;
  Publication publication = bridge.publish<int>([counter] { return counter->value.get(); },
                                                [&last](int value) { last = value; });
  EXPECT_TRUE(runGuiUntil([&] { return last == 0; }));

  std::optional<int> result;
  auto count = [counter]() -> asio::awaitable<int> {
    for (int i = 1; i <= 200; ++i) counter->value.set(i);
    co_return counter->value.get();
  };
  bridge.post(std::move(count), [&result](int value) { result = value; });
  EXPECT_TRUE(runGuiUntil([&] { return result && last == 200; }));
  EXPECT_EQ(result, 200);

  publication.stop();
  work.reset();
  // The observation ends on the core once the stop reaches it.
  core.join();
  jobs.clear();
}

}  // namespace
}  // namespace kavori
