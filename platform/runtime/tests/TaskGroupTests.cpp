#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CoreExecutorTest.hpp"
#include "platform/Async.hpp"
#include "platform/TaskGroup.hpp"
#include "testing/Async.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

using testing::runAsync;

class TaskGroupTest : public CoreExecutorTest {
 protected:
  std::vector<std::string> events;

  // A child that sleeps and then answers its name, noting both ends.
  auto sleeper(std::string name, TimeInterval seconds) {
    return [this, name, seconds]() -> asio::awaitable<std::string> {
      try {
        co_await clock.sleep(seconds);
      } catch (const CancellationError&) {
        events.push_back(name + " cancelled");
        throw;
      }
      events.push_back(name + " done");
      co_return name;
    };
  }
};

TEST_F(TaskGroupTest, TheGroupEndsWhenEveryChildHasEndedAndNextGivesThemInTheOrderTheyEnd) {
  auto task =
      Task<std::vector<std::string>>::spawn(ex, [&]() -> asio::awaitable<std::vector<std::string>> {
        auto body =
            [&](TaskGroup<std::string>& group) -> asio::awaitable<std::vector<std::string>> {
          group.addTask(sleeper("daily", 1800));
          group.addTask(sleeper("status", 5));
          group.addTask(sleeper("reports", 60));
          std::vector<std::string> order;
          for (;;) {
            const auto name = co_await group.next();
            if (!name) break;
            order.push_back(*name);
          }
          EXPECT_TRUE(group.isEmpty());
          co_return order;
        };
        co_return co_await withTaskGroup<std::string>(std::move(body));
      });
  clock.advance(60);
  EXPECT_FALSE(task.isFinished());
  clock.advance(1740);
  EXPECT_EQ(runAsync(io, task.value()), (std::vector<std::string>{"status", "reports", "daily"}));
}

TEST_F(TaskGroupTest, TheScopeWaitsForChildrenTheBodyLeftRunning) {
  bool returned = false;
  auto task = Task<int>::spawn(ex, [&]() -> asio::awaitable<int> {
    auto body = [&](TaskGroup<std::string>& group) -> asio::awaitable<int> {
      group.addTask(sleeper("a", 10));
      group.addTask(sleeper("b", 20));
      co_return 7;
    };
    const int answer = co_await withTaskGroup<std::string>(std::move(body));
    returned = true;
    co_return answer;
  });
  clock.advance(10);
  EXPECT_FALSE(returned);
  clock.advance(10);
  EXPECT_EQ(runAsync(io, task.value()), 7);
  EXPECT_EQ(events, (std::vector<std::string>{"a done", "b done"}));
}

TEST_F(TaskGroupTest, CancellingTheOpeningTaskCancelsTheBodyAndEveryChild) {
  auto task = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
    auto body = [&](TaskGroup<std::string>& group) -> asio::awaitable<void> {
      group.addTask(sleeper("a", 100));
      group.addTask(sleeper("b", 200));
      co_await clock.sleep(300);
      events.push_back("body done");
    };
    co_await withTaskGroup<std::string>(std::move(body));
  });
  clock.advance(1);
  ASSERT_EQ(clock.sleeperCount(), 3u);
  task.cancel();
  clock.drain();
  EXPECT_EQ(clock.sleeperCount(), 0u);
  EXPECT_EQ(events, (std::vector<std::string>{"a cancelled", "b cancelled"}));
  EXPECT_THROW(runAsync(io, task.value()), CancellationError);
}

TEST_F(TaskGroupTest, TheBodyCancelsItsChildrenAndReturnsOnceTheyHaveEnded) {
  // The run loop's shape: loops as children, the status loop in the body.
  auto task = Task<std::string>::spawn(ex, [&]() -> asio::awaitable<std::string> {
    auto body = [&](TaskGroup<>& group) -> asio::awaitable<std::string> {
      for (const char* name : {"signs", "wakes"}) {
        group.addTask([this, name]() -> asio::awaitable<void> {
          for (;;) {
            try {
              co_await clock.sleep(86400);
            } catch (const CancellationError&) {
              events.push_back(std::string(name) + " ended");
              co_return;
            }
          }
        });
      }
      co_await clock.sleep(5);
      group.cancelAll();
      EXPECT_TRUE(group.isCancelled());
      EXPECT_FALSE(group.addTaskUnlessCancelled([]() -> asio::awaitable<void> { co_return; }));
      co_return "stopped";
    };
    co_return co_await withTaskGroup<void>(std::move(body));
  });
  clock.advance(5);
  EXPECT_EQ(runAsync(io, task.value()), "stopped");
  EXPECT_EQ(events, (std::vector<std::string>{"signs ended", "wakes ended"}));
}

TEST_F(TaskGroupTest, AChildsFailureCancelsTheRestAndBecomesTheGroupsFailure) {
  auto failing = [this]() -> asio::awaitable<std::string> {
    co_await clock.sleep(10);
    throw std::runtime_error("rows not written");
  };
  auto task = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
    auto body = [&](TaskGroup<std::string>& group) -> asio::awaitable<void> {
      group.addTask(sleeper("identities", 100));
      group.addTask(std::move(failing));
      try {
        co_await clock.sleep(1000);
      } catch (const CancellationError&) {
        events.push_back("body cancelled");
        throw;
      }
    };
    co_await withTaskGroup<std::string>(std::move(body));
  });
  clock.advance(10);
  EXPECT_EQ(clock.sleeperCount(), 0u);
  EXPECT_EQ(events, (std::vector<std::string>{"body cancelled", "identities cancelled"}));
  EXPECT_THROW(runAsync(io, task.value()), std::runtime_error);
}

TEST_F(TaskGroupTest, NextAndWaitForAllRethrowAChildsFailure) {
  auto failsAt = [this](TimeInterval seconds) {
    return [this, seconds]() -> asio::awaitable<int> {
      co_await clock.sleep(seconds);
      throw std::runtime_error("submission failed");
    };
  };
  auto first =
      Task<std::vector<std::string>>::spawn(ex, [&]() -> asio::awaitable<std::vector<std::string>> {
        auto body = [&](TaskGroup<int>& group) -> asio::awaitable<std::vector<std::string>> {
          group.addTask([]() -> asio::awaitable<int> { co_return 1; });
          group.addTask(failsAt(5));
          std::vector<std::string> seen;
          for (;;) {
            try {
              auto value = co_await group.next();
              if (!value) break;
              seen.push_back(std::to_string(*value));
            } catch (const std::runtime_error& e) {
              seen.push_back(e.what());
            }
          }
          co_return seen;
        };
        co_return co_await withTaskGroup<int>(std::move(body));
      });
  clock.advance(5);
  // The failure reached the body through next(), and still fails the group.
  EXPECT_THROW(runAsync(io, first.value()), std::runtime_error);

  bool waited = false;
  auto second = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
    auto body = [&](TaskGroup<int>& group) -> asio::awaitable<void> {
      group.addTask(failsAt(5));
      try {
        co_await group.waitForAll();
      } catch (const std::runtime_error&) {
        waited = true;
      }
    };
    co_await withTaskGroup<int>(std::move(body));
  });
  clock.advance(5);
  EXPECT_TRUE(waited);
  EXPECT_THROW(runAsync(io, second.value()), std::runtime_error);
}

TEST_F(TaskGroupTest, ABodysFailureCancelsTheChildrenAndIsRethrownOnceTheyEnded) {
  auto task = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
    auto body = [&](TaskGroup<std::string>& group) -> asio::awaitable<void> {
      group.addTask(sleeper("a", 100));
      co_await clock.sleep(1);
      throw std::logic_error("preparation failed");
    };
    co_await withTaskGroup<std::string>(std::move(body));
  });
  clock.advance(1);
  EXPECT_EQ(events, (std::vector<std::string>{"a cancelled"}));
  EXPECT_THROW(runAsync(io, task.value()), std::logic_error);
}

TEST_F(TaskGroupTest, AChildThatEndsByCancellationOnItsOwnFailsTheGroup) {
  auto task = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
    auto body = [&](TaskGroup<>& group) -> asio::awaitable<void> {
      group.addTask([]() -> asio::awaitable<void> {
        throw CancellationError();
        co_return;
      });
      co_await clock.sleep(100);
      events.push_back("body done");
    };
    co_await withTaskGroup<void>(std::move(body));
  });
  clock.advance(100);
  EXPECT_TRUE(events.empty());
  EXPECT_THROW(runAsync(io, task.value()), CancellationError);
}

TEST_F(TaskGroupTest, ChildrenAddedFromWorkerThreadsAreAllAwaited) {
  WorkerPool pool(4);
  std::atomic<int> sum = 0;
  auto task = Task<int>::spawn(ex, [&]() -> asio::awaitable<int> {
    auto body = [&](TaskGroup<int>& group) -> asio::awaitable<int> {
      for (int i = 1; i <= 40; ++i) {
        auto add = [&group, &pool, &sum, i] {
          group.addTask([&pool, &sum, i]() -> asio::awaitable<int> {
            auto value = [i] { return i; };
            const int v = co_await pool.run(std::move(value));
            sum += v;
            co_return v;
          });
        };
        co_await pool.run(std::move(add));
      }
      int total = 0;
      for (;;) {
        const auto v = co_await group.next();
        if (!v) break;
        total += *v;
      }
      co_return total;
    };
    co_return co_await withTaskGroup<int>(std::move(body));
  });
  EXPECT_EQ(runAsync(io, task.value()), 820);
  EXPECT_EQ(sum, 820);
}

}  // namespace
}  // namespace kavori
