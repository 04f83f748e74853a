#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <stdexcept>
#include <string>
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

}  // namespace
}  // namespace kavori
