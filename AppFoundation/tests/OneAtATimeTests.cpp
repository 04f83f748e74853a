#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AppFoundation/OneAtATime.hpp"
#include "testing/Async.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

class OneAtATimeTest : public ::testing::Test {
 protected:
  // Starts a caller that logs when its operation starts and ends; the
  // operation sleeps `seconds` of virtual time, then returns or throws.
  Task<int> caller(std::string name, TimeInterval seconds, bool fails = false) {
    return Task<int>::spawn(
        io.get_executor(), [this, name, seconds, fails]() -> asio::awaitable<int> {
          auto operation = [this, name, seconds, fails]() -> asio::awaitable<int> {
            log.push_back(name + "+");
            co_await clock.sleep(seconds);
            log.push_back(name + "-");
            if (fails) throw std::runtime_error(name);
            co_return static_cast<int>(name.size());
          };
          co_return co_await runner.run(std::move(operation));
        });
  }

  asio::io_context io;
  testing::ManualClock clock{io};
  OneAtATime runner;
  std::vector<std::string> log;
};

TEST_F(OneAtATimeTest, CallersRunInArrivalOrderOneAfterAnother) {
  auto a = caller("a", 10);
  clock.drain();
  auto b = caller("bb", 1);
  auto c = caller("ccc", 1, /*fails=*/true);
  auto d = caller("dddd", 1);
  clock.drain();
  EXPECT_EQ(runner.waitingCount(), 3u);
  clock.advance(100);
  EXPECT_EQ(log,
            (std::vector<std::string>{"a+", "a-", "bb+", "bb-", "ccc+", "ccc-", "dddd+", "dddd-"}));
  EXPECT_EQ(testing::runAsync(io, a.value()), 1);
  EXPECT_EQ(testing::runAsync(io, b.value()), 2);
  EXPECT_THROW(testing::runAsync(io, c.value()),
               std::runtime_error);  // its own error, nobody else's
  EXPECT_EQ(testing::runAsync(io, d.value()), 4);
  EXPECT_FALSE(runner.isBusy());
  EXPECT_EQ(runner.waitingCount(), 0u);
}

TEST_F(OneAtATimeTest, ANewcomerDuringTheHandOverQueuesBehindTheWaiter) {
  auto a = caller("a", 5);
  clock.drain();
  auto b = caller("b", 5);
  clock.drain();
  // Let a finish; b has been handed the turn but has not run yet when c arrives.
  clock.advance(5);
  auto c = caller("c", 5);
  clock.advance(20);
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "b+", "b-", "c+", "c-"}));
}

TEST_F(OneAtATimeTest, ACallerCancelledBeforeItsTurnNeverRunsAndFreesTheRunner) {
  auto a = caller("a", 1);
  a.cancel();
  clock.drain();
  EXPECT_THROW(testing::runAsync(io, a.value()), CancellationError);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(runner.isBusy());
}

TEST_F(OneAtATimeTest, AWaiterCancelledWhileWaitingKeepsItsPlaceThenPassesTheTurnOn) {
  auto a = caller("a", 10);
  clock.drain();
  auto b = caller("b", 1);
  auto c = caller("c", 1);
  clock.drain();
  b.cancel();
  clock.drain();
  EXPECT_FALSE(b.isFinished());  // not woken early
  EXPECT_EQ(runner.waitingCount(), 2u);
  clock.advance(10);
  EXPECT_TRUE(b.isFinished());
  EXPECT_THROW(testing::runAsync(io, b.value()), CancellationError);
  clock.advance(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "c+", "c-"}));
  EXPECT_FALSE(runner.isBusy());
}

TEST(OneAtATimeAcrossThreadsTest, CallersOnTwoExecutorsAllFinishOneAtATime) {
  // In every round one caller on each thread reaches the runner at the same
  // moment, and nobody comes after them: a turn that ends while the other
  // decides to wait must still reach it.
  constexpr int rounds = 3000;
  asio::io_context ios[2];  // outlive the runner, which may hold their waiters
  OneAtATime runner;
  std::barrier start(2);
  std::atomic<int> running = 0;
  std::atomic<int> overlaps = 0;
  std::atomic<int> finished = 0;
  std::atomic<bool> stranded = false;
  auto sendCallers = [&](asio::io_context& io) {
    for (int round = 0; round < rounds; ++round) {
      start.arrive_and_wait();
      if (stranded) return;
      auto operation = [&]() -> asio::awaitable<void> {
        if (running.fetch_add(1) != 0) ++overlaps;
        running.fetch_sub(1);
        co_return;
      };
      try {
        testing::runAsync(io, runner.run(std::move(operation)), std::chrono::seconds(10));
        ++finished;
      } catch (const std::runtime_error&) {
        stranded = true;  // never resumed
      }
    }
  };
  std::thread first(sendCallers, std::ref(ios[0]));
  std::thread second(sendCallers, std::ref(ios[1]));
  first.join();
  second.join();
  EXPECT_FALSE(stranded);
  EXPECT_EQ(finished, 2 * rounds);
  EXPECT_EQ(overlaps, 0);
  EXPECT_FALSE(runner.isBusy());
  EXPECT_EQ(runner.waitingCount(), 0u);
}

}  // namespace
}  // namespace kavori
