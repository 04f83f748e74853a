#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Async.hpp"

namespace kavori {
namespace {

TEST(WorkerPool, OneThreadRunsJobsInTheOrderGiven) {
  std::vector<int> ran;
  {
    WorkerPool pool(1);
    for (int i = 0; i < 100; ++i) pool.post([&ran, i] { ran.push_back(i); });
  }
  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i) expected[i] = i;
  EXPECT_EQ(ran, expected);
}

TEST(WorkerPool, JobsHandedOverBeforeTheEndStillRun) {
  // Among them, jobs posted by jobs while the pool is being destroyed.
  std::atomic<int> ran{0};
  {
    WorkerPool pool(3);
    for (int i = 0; i < 50; ++i) {
      pool.post([&pool, &ran] {
        ++ran;
        pool.post([&ran] { ++ran; });
      });
    }
  }
  EXPECT_EQ(ran.load(), 100);
}

TEST(WorkerPool, AThreadAsleepIsWokenWhenTheThreadsAwakeCannotTakeEveryJob) {
  // Each of two jobs waits for the other to have started: both meet only if
  // the two threads run them at once, the second woken while the first is
  // awake and busy. Repeated with pauses between, so the threads are found
  // awake, asleep and in between.
  WorkerPool pool(2);
  for (int round = 0; round < 200; ++round) {
    std::promise<void> started[2];
    const std::shared_future<void> hasStarted[2] = {started[0].get_future().share(),
                                                    started[1].get_future().share()};
    std::promise<bool> met[2];
    for (int i = 0; i < 2; ++i) {
      pool.post([&, i] {
        started[i].set_value();
        const auto other = hasStarted[1 - i].wait_for(std::chrono::seconds(10));
        met[i].set_value(other == std::future_status::ready);
      });
    }
    ASSERT_TRUE(met[0].get_future().get()) << "round " << round;
    ASSERT_TRUE(met[1].get_future().get()) << "round " << round;
    if (round % 20 == 19) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(WorkerPool, TheCoreLoopRunsItsOwnHandlersWhileAJobIsOut) {
  // The core loop looks for a result while a job is out; what is posted to
  // the core meanwhile still runs, and the loop ends as run() does, when
  // nothing is left.
  asio::io_context core;
  WorkerPool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<int> order;
  std::optional<int> result;
  auto job = [&]() -> asio::awaitable<void> {
    auto waitForRelease = [released] {
      released.wait();
      return 7;
    };
    result = co_await pool.run(std::move(waitForRelease));
    order.push_back(3);
  };
  asio::co_spawn(core, job(), asio::detached);
  asio::post(core, [&] {
    order.push_back(1);
    asio::post(core, [&] {
      order.push_back(2);
      release.set_value();
    });
  });
  runCore(core, pool);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(core.stopped());
  // The pool thread lets go of its count only after its post back, which the
  // core may have run already: it comes down once that thread gets to run,
  // however long the machine keeps it waiting.
  while (!pool.awaitOutstanding()) std::this_thread::yield();
}

TEST(WorkerPool, AJobsFailureReachesItsCallerThroughTheCoreLoop) {
  asio::io_context core;
  WorkerPool pool(2);
  bool threw = false;
  asio::co_spawn(
      core,
      [&]() -> asio::awaitable<void> {
        try {
          co_await pool.run([]() -> int { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
          threw = true;
        }
      },
      asio::detached);
  runCore(core, pool);
  EXPECT_TRUE(threw);
}

}  // namespace
}  // namespace kavori
