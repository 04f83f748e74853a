#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <string>
#include <thread>
#include <vector>

#include "platform/Async.hpp"
#include "platform/AsyncStream.hpp"
#include "testing/Async.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

using testing::ManualClock;
using testing::runAsync;

class RuntimeTest : public ::testing::Test {
 protected:
  asio::io_context io;
  ManualClock clock{io};
  Executor ex = io.get_executor();
};

TEST_F(RuntimeTest, SleepersWakeInDeadlineOrderOnVirtualTime) {
  std::vector<std::string> woke;
  auto sleeper = [&](std::string name, TimeInterval seconds) {
    return Task<void>::spawn(ex, [&, name, seconds]() -> asio::awaitable<void> {
      co_await clock.sleep(seconds);
      woke.push_back(name + "@" + std::to_string(static_cast<int>(clock.uptime() - 1000)));
    });
  };
  auto a = sleeper("a", 60);
  auto b = sleeper("b", 5);
  auto c = sleeper("c", 1800);
  auto d = sleeper("d", 5);
  clock.drain();
  EXPECT_EQ(clock.sleeperCount(), 4u);
  clock.advance(59);
  EXPECT_EQ(woke, (std::vector<std::string>{"b@5", "d@5"}));
  clock.advance(2000);
  EXPECT_EQ(woke, (std::vector<std::string>{"b@5", "d@5", "a@60", "c@1800"}));
  EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST_F(RuntimeTest, AWokenSleeperThatSleepsAgainWithinTheAdvanceWakesAgain) {
  int ticks = 0;
  auto loop = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
    for (;;) {
      co_await clock.sleep(5);
      ++ticks;
    }
  });
  clock.drain();
  clock.advance(26);
  EXPECT_EQ(ticks, 5);
  loop.cancel();
  clock.drain();
  EXPECT_TRUE(loop.isFinished());
  EXPECT_THROW(runAsync(io, loop.value()), CancellationError);
}

TEST_F(RuntimeTest, CancellationReachesTheAwaitedSleepAndSurfacesAsCancellationError) {
  bool after = false;
  auto task = Task<int>::spawn(ex, [&]() -> asio::awaitable<int> {
    co_await clock.sleep(3600);
    after = true;
    co_return 1;
  });
  clock.drain();
  ASSERT_EQ(clock.sleeperCount(), 1u);
  task.cancel();
  clock.drain();
  EXPECT_EQ(clock.sleeperCount(), 0u);
  EXPECT_FALSE(after);
  EXPECT_TRUE(task.isCancelled());
  EXPECT_THROW(runAsync(io, task.value()), CancellationError);
}

TEST_F(RuntimeTest, CancelBeforeStartIsSeenByTheBody) {
  bool sawCancelled = false;
  auto task = Task<void>::spawn(
      ex, [&]() -> asio::awaitable<void> { sawCancelled = co_await isCancelled(); });
  task.cancel();
  runAsync(io, task.value());
  EXPECT_TRUE(sawCancelled);
}

TEST_F(RuntimeTest, AFailureOfACancelledTaskIsReportedAsCancellation) {
  auto task = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
    try {
      co_await clock.sleep(10);
    } catch (const CancellationError&) {
    }
    throw std::runtime_error("cleanup failed");
  });
  clock.drain();
  task.cancel();
  EXPECT_THROW(runAsync(io, task.value()), CancellationError);
}

TEST_F(RuntimeTest, TaskValueCanBeAwaitedByManyAndAfterItFinished) {
  auto task = Task<std::string>::spawn(ex, [&]() -> asio::awaitable<std::string> {
    co_await clock.sleep(1);
    co_return "done";
  });
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) {
    Task<void>::spawn(
        ex, [&, task]() -> asio::awaitable<void> { got.push_back(co_await task.value()); });
  }
  clock.advance(1);
  EXPECT_EQ(got, (std::vector<std::string>(3, "done")));
  EXPECT_EQ(runAsync(io, task.value()), "done");
}

TEST_F(RuntimeTest, WorkerPoolResumesOnTheCallersExecutor) {
  WorkerPool pool(2);
  const auto coreThread = std::this_thread::get_id();
  auto result = runAsync(io, [&]() -> asio::awaitable<std::pair<bool, bool>> {
    const bool onPool = co_await pool.run([&] { return std::this_thread::get_id() != coreThread; });
    co_return std::pair{onPool, std::this_thread::get_id() == coreThread};
  }());
  EXPECT_TRUE(result.first);
  EXPECT_TRUE(result.second);
  EXPECT_THROW(runAsync(io, pool.run([]() -> int { throw std::runtime_error("boom"); })),
               std::runtime_error);
}

TEST_F(RuntimeTest, NewestOnlyStreamKeepsTheLastElement) {
  auto [stream, continuation] = AsyncStream<int>::make(StreamBuffering::newest(1));
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(continuation.yield(i));
  EXPECT_EQ(runAsync(io, stream.next()), 5);
  continuation.yield(6);
  continuation.finish();
  EXPECT_EQ(runAsync(io, stream.next()), 6);
  EXPECT_EQ(runAsync(io, stream.next()), std::nullopt);
  EXPECT_FALSE(continuation.yield(7));
}

TEST_F(RuntimeTest, UnboundedStreamDeliversEverythingInOrderThenItsError) {
  auto [stream, continuation] = AsyncStream<int>::make();
  std::vector<int> got;
  bool threw = false;
  auto reader = Task<void>::spawn(ex, [&, stream = stream]() -> asio::awaitable<void> {
    try {
      for (;;) {
        const auto element = co_await stream.next();
        if (!element) break;
        got.push_back(*element);
      }
    } catch (const std::runtime_error&) {
      threw = true;
    }
  });
  clock.drain();
  std::thread producer([c = continuation] {
    for (int i = 0; i < 100; ++i) c.yield(i);
    c.finish(std::make_exception_ptr(std::runtime_error("ended")));
  });
  producer.join();
  runAsync(io, reader.value());
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], i);
  EXPECT_TRUE(threw);
}

TEST_F(RuntimeTest, CancellingAWaitingReaderEndsTheStream) {
  auto [stream, continuation] = AsyncStream<int>::make();
  std::optional<StreamTermination> ended;
  continuation.onTermination([&](StreamTermination why) { ended = why; });
  std::optional<int> got = 42;
  auto reader = Task<void>::spawn(
      ex, [&, stream = stream]() -> asio::awaitable<void> { got = co_await stream.next(); });
  clock.drain();
  reader.cancel();
  clock.drain();
  EXPECT_EQ(got, std::nullopt);
  EXPECT_EQ(ended, StreamTermination::cancelled);
  EXPECT_FALSE(continuation.yield(1));
}

}  // namespace
}  // namespace kavori

namespace kavori {
namespace {

// A value without a default constructor, as most domain values are.
struct Token {
  explicit Token(std::string v) : value(std::move(v)) {}
  std::string value;
};

TEST_F(RuntimeTest, ValuesWithoutADefaultConstructorTravelThroughTasksAndThePool) {
  WorkerPool pool(1);
  auto task = Task<Token>::spawn(ex, [&]() -> asio::awaitable<Token> {
    Token token = co_await pool.run([] { return Token("from the pool"); });
    co_return token;
  });
  EXPECT_EQ(runAsync(io, task.value()).value, "from the pool");
}

}  // namespace
}  // namespace kavori
