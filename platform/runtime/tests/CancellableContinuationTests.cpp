#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CoreExecutorTest.hpp"
#include "platform/Async.hpp"
#include "platform/CancellableContinuation.hpp"
#include "testing/Async.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

using testing::runAsync;

// The owner of a pending choice, as a request state machine keeps one.
struct PendingChoice {
  CancellableContinuation<std::string> continuation;
  std::vector<std::string> log;
  bool cancelHandlerOnCore = false;
};

class CancellableContinuationTest : public CoreExecutorTest {
 protected:
  PendingChoice pending;

  // Waits for the choice; a cancellation resumes it with "none", as its
  // owner decides.
  Task<std::string> chooser() {
    return Task<std::string>::spawn(ex, [this]() -> asio::awaitable<std::string> {
      auto park = [this](CancellableContinuation<std::string> c) {
        pending.log.push_back("parked");
        pending.continuation = std::move(c);
      };
      auto onCancel = [this](CancellableContinuation<std::string> c) {
        pending.log.push_back("cancel handler");
        pending.cancelHandlerOnCore = io.get_executor().running_in_this_thread();
        pending.continuation = {};
        c.resume("none");
      };
      co_return co_await withCancellableContinuation<std::string>(std::move(park),
                                                                  std::move(onCancel));
    });
  }
};

TEST_F(CancellableContinuationTest, AnotherTaskResumesTheWaitWithAValue) {
  auto waiting = chooser();
  auto person = Task<void>::spawn(ex, [this]() -> asio::awaitable<void> {
    co_await clock.sleep(5);
    EXPECT_TRUE(pending.continuation.isPending());
    EXPECT_TRUE(pending.continuation.resume("orbadge-2"));
    EXPECT_FALSE(pending.continuation.resume("orbadge-3"));
    EXPECT_FALSE(pending.continuation.isPending());
  });
  clock.advance(4);
  EXPECT_FALSE(waiting.isFinished());
  clock.advance(1);
  EXPECT_EQ(runAsync(io, waiting.value()), "orbadge-2");
  EXPECT_EQ(pending.log, (std::vector<std::string>{"parked"}));
}

TEST_F(CancellableContinuationTest, AWorkerThreadResumesItAndTheWaiterContinuesOnTheCore) {
  const auto coreThread = std::this_thread::get_id();
  std::optional<std::thread> worker;
  auto result = runAsync(io, [&]() -> asio::awaitable<std::pair<int, bool>> {
    auto start = [&](CancellableContinuation<int> c) { worker.emplace([c] { c.resume(7); }); };
    const int value = co_await withCancellableContinuation<int>(std::move(start));
    co_return std::pair{value, std::this_thread::get_id() == coreThread};
  }());
  worker->join();
  EXPECT_EQ(result, (std::pair{7, true}));
}

TEST_F(CancellableContinuationTest,
       CancellingTheTaskRunsTheHandlerOnceOnTheCoreAndTheHandlerEndsTheWait) {
  auto waiting = chooser();
  clock.drain();
  ASSERT_TRUE(pending.continuation.isPending());
  waiting.cancel();
  waiting.cancel();
  clock.drain();
  EXPECT_EQ(runAsync(io, waiting.value()), "none");
  EXPECT_TRUE(pending.cancelHandlerOnCore);
  EXPECT_EQ(pending.log, (std::vector<std::string>{"parked", "cancel handler"}));
}

TEST_F(CancellableContinuationTest, OfThreadsRacingToResumeItExactlyOneWins) {
  std::atomic<int> winners = 0;
  std::vector<std::thread> racers;
  auto value = runAsync(io, [&]() -> asio::awaitable<int> {
    auto start = [&](CancellableContinuation<int> c) {
      for (int i = 0; i < 8; ++i) {
        racers.emplace_back([c, i, &winners] {
          if (c.resume(i)) ++winners;
        });
      }
    };
    co_return co_await withCancellableContinuation<int>(std::move(start));
  }());
  for (auto& racer : racers) racer.join();
  EXPECT_EQ(winners, 1);
  EXPECT_GE(value, 0);
  EXPECT_LT(value, 8);
}

TEST_F(CancellableContinuationTest, ACancellationThatCameFirstRunsTheHandlerRightAfterTheStart) {
  auto waiting = chooser();
  waiting.cancel();
  EXPECT_EQ(runAsync(io, waiting.value()), "none");
  EXPECT_EQ(pending.log, (std::vector<std::string>{"parked", "cancel handler"}));
}

TEST_F(CancellableContinuationTest, NoHandlerRunsOnceTheWaitWasResumed) {
  auto waiting = chooser();
  clock.drain();
  pending.continuation.resume("orbadge-1");
  waiting.cancel();
  clock.drain();
  EXPECT_EQ(runAsync(io, waiting.value()), "orbadge-1");
  EXPECT_EQ(pending.log, (std::vector<std::string>{"parked"}));
}

TEST_F(CancellableContinuationTest, WithoutAHandlerCancellationEndsTheWaitWithCancellationError) {
  CancellableContinuation<void> kept;
  auto waiting = Task<void>::spawn(ex, [&]() -> asio::awaitable<void> {
    auto start = [&](CancellableContinuation<void> c) { kept = c; };
    co_await withCancellableContinuation<void>(std::move(start));
  });
  clock.drain();
  waiting.cancel();
  clock.drain();
  EXPECT_THROW(runAsync(io, waiting.value()), CancellationError);
  EXPECT_FALSE(kept.isPending());
  EXPECT_FALSE(kept.resume());
}

TEST_F(CancellableContinuationTest,
       AFailureIsRethrownAndADroppedContinuationEndsTheWaitAsCancelled) {
  auto failed = runAsync(io, [&]() -> asio::awaitable<std::string> {
    auto start = [](CancellableContinuation<int> c) { c.fail(std::runtime_error("sheet failed")); };
    try {
      co_await withCancellableContinuation<int>(std::move(start));
    } catch (const std::runtime_error& e) {
      co_return e.what();
    }
    co_return "no failure";
  }());
  EXPECT_EQ(failed, "sheet failed");

  // Nobody keeps the continuation: the waiter is not left suspended forever.
  auto dropped = [](CancellableContinuation<int>) {};
  EXPECT_THROW(runAsync(io, withCancellableContinuation<int>(std::move(dropped))),
               CancellationError);
}

}  // namespace
}  // namespace kavori
