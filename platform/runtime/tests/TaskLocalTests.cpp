#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CoreExecutorTest.hpp"
#include "platform/Async.hpp"
#include "platform/Clock.hpp"
#include "platform/TaskContext.hpp"
#include "platform/TaskGroup.hpp"
#include "platform/TaskLocal.hpp"
#include "testing/Async.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

using testing::runAsync;

const TaskLocal<std::optional<int>> generation{std::nullopt};
const TaskLocal<std::string> label{"none"};

// A plain function deep in a call chain reads the value of the task it runs in.
std::string whereAmI() {
  const auto g = generation.get();
  return label.get() + "/" + (g ? std::to_string(*g) : "-");
}

class TaskLocalTest : public CoreExecutorTest {};

TEST_F(TaskLocalTest, ABindingHoldsForTheWholeBodyAcrossSuspensionsAndEndsWithIt) {
  std::vector<std::string> seen;
  auto task = Task<int>::spawn(ex, [&]() -> asio::awaitable<int> {
    seen.push_back(whereAmI());
    auto inner = [&]() -> asio::awaitable<int> {
      seen.push_back(whereAmI());
      co_await clock.sleep(5);
      seen.push_back(whereAmI());
      auto innermost = [&]() -> asio::awaitable<void> {
        seen.push_back(whereAmI());
        co_return;
      };
      co_await generation.withValue(8, std::move(innermost));
      seen.push_back(whereAmI());
      co_return 42;
    };
    const int answer = co_await generation.withValue(7, std::move(inner));
    seen.push_back(whereAmI());
    co_return answer;
  });
  clock.advance(5);
  EXPECT_EQ(runAsync(io, task.value()), 42);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"none/-", "none/7", "none/7", "none/8", "none/7", "none/-"}));
  EXPECT_EQ(whereAmI(), "none/-");
}

TEST_F(TaskLocalTest, InterleavedTasksEachSeeOnlyTheirOwnBinding) {
  std::vector<std::string> seen;
  auto worker = [&](std::string name, TimeInterval nap) {
    return Task<void>::spawn(ex, [&, name, nap]() -> asio::awaitable<void> {
      auto body = [&, name, nap]() -> asio::awaitable<void> {
        for (int i = 0; i < 3; ++i) {
          co_await clock.sleep(nap);
          seen.push_back(name + ":" + whereAmI());
        }
      };
      co_await label.withValue(name, std::move(body));
    });
  };
  auto a = worker("a", 2);
  auto b = worker("b", 3);
  auto bystander = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
    co_await clock.sleep(4);
    seen.push_back("c:" + whereAmI());
  });
  clock.advance(10);
  // Ties wake in the order the sleepers fell asleep.
  EXPECT_EQ(seen, (std::vector<std::string>{"a:a/-", "b:b/-", "c:none/-", "a:a/-", "b:b/-", "a:a/-",
                                            "b:b/-"}));
}

TEST_F(TaskLocalTest, TasksAndGroupChildrenStartedInsideInheritTheBindingAndKeepIt) {
  std::vector<std::string> seen;
  Task<void> child;
  auto task = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
    auto body = [&]() -> asio::awaitable<void> {
      // Started inside; runs on after the binding's body has ended.
      child = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
        co_await clock.sleep(10);
        seen.push_back("child " + whereAmI());
      });
      auto inGroup = [&](TaskGroup<>& group) -> asio::awaitable<void> {
        group.addTask([&]() -> asio::awaitable<void> {
          co_await clock.sleep(1);
          seen.push_back("group child " + whereAmI());
        });
        co_return;
      };
      co_await withTaskGroup<void>(std::move(inGroup));
      // Detached on purpose: nothing inherited.
      Task<void>::spawn(TaskContext().bind(ex), [&]() -> asio::awaitable<void> {
        seen.push_back("detached " + whereAmI());
        co_return;
      });
    };
    co_await label.withValue("pass", std::move(body));
    Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
      seen.push_back("after " + whereAmI());
      co_return;
    });
  });
  clock.advance(10);
  runAsync(io, task.value());
  runAsync(io, child.value());
  EXPECT_EQ(seen, (std::vector<std::string>{"group child pass/-", "detached none/-", "after none/-",
                                            "child pass/-"}));
}

TEST_F(TaskLocalTest, ACapturedContextCanBeHandedToWorkStartedElsewhere) {
  // A shared piece of work (a refresh several callers wait for) runs with the
  // values of the caller that started it.
  std::optional<TaskContext> captured;
  auto caller = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
    auto body = [&]() -> asio::awaitable<void> {
      captured = TaskContext::current();
      co_return;
    };
    co_await generation.withValue(3, std::move(body));
  });
  runAsync(io, caller.value());
  auto later = Task<std::string>::spawn(captured->bind(ex), [&]() -> asio::awaitable<std::string> {
    co_await clock.sleep(1);
    co_return whereAmI();
  });
  clock.advance(1);
  EXPECT_EQ(runAsync(io, later.value()), "none/3");
}

TEST_F(TaskLocalTest, TheBindingSurvivesWorkOnThePoolAndIsNotSeenThere) {
  WorkerPool pool(2);
  auto result = runAsync(io, [&]() -> asio::awaitable<std::pair<std::string, std::string>> {
    auto body = [&]() -> asio::awaitable<std::pair<std::string, std::string>> {
      std::string onPool = co_await pool.run([] { return whereAmI(); });
      co_return std::pair{onPool, whereAmI()};
    };
    co_return co_await label.withValue("core", std::move(body));
  }());
  EXPECT_EQ(result.first, "none/-");
  EXPECT_EQ(result.second, "core/-");
}

TEST_F(TaskLocalTest, TheSystemClocksTimerResumesTheBodyWithItsBinding) {
  // asio's own timer runs its completion through the task's executor.
  SystemClock system;
  auto body = [&]() -> asio::awaitable<std::string> {
    co_await system.sleep(0);
    co_return whereAmI();
  };
  EXPECT_EQ(runAsync(io, label.withValue("timed", std::move(body))), "timed/-");
}

TEST_F(TaskLocalTest, TheTasksCancellationReachesTheBodyAlsoWhenItCameFirst) {
  bool slept = false;
  auto task = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
    auto body = [&]() -> asio::awaitable<void> {
      co_await clock.sleep(3600);
      slept = true;
    };
    co_await generation.withValue(1, std::move(body));
  });
  clock.drain();
  ASSERT_EQ(clock.sleeperCount(), 1u);
  task.cancel();
  clock.drain();
  EXPECT_EQ(clock.sleeperCount(), 0u);
  EXPECT_FALSE(slept);
  EXPECT_THROW(runAsync(io, task.value()), CancellationError);

  bool sawCancelled = false;
  auto early = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
    auto body = [&]() -> asio::awaitable<void> { sawCancelled = co_await isCancelled(); };
    co_await generation.withValue(1, std::move(body));
  });
  early.cancel();
  runAsync(io, early.value());
  EXPECT_TRUE(sawCancelled);
}

TEST_F(TaskLocalTest, TheBodysFailureIsRethrownAsItIs) {
  auto body = []() -> asio::awaitable<int> {
    throw std::runtime_error("boom");
    co_return 0;
  };
  EXPECT_THROW(runAsync(io, generation.withValue(1, std::move(body))), std::runtime_error);
  EXPECT_EQ(whereAmI(), "none/-");
}

}  // namespace
}  // namespace kavori
