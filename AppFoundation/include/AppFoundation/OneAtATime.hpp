#pragma once

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "platform/Async.hpp"

namespace kavori {

// Runs asynchronous operations strictly one after another, in the order their
// callers arrived. A turn passes straight from one caller to the oldest
// waiter, so a newcomer never overtakes anyone. There is no time limit and no
// history. An operation must not call `run` on its own runner.
class OneAtATime {
 public:
  OneAtATime() = default;
  OneAtATime(const OneAtATime&) = delete;
  OneAtATime& operator=(const OneAtATime&) = delete;

  // Waits for the caller's turn, then awaits `operation()` (a callable that
  // returns an asio::awaitable) and returns or rethrows its result. A caller
  // whose task is cancelled when its turn begins passes the turn on and gets
  // CancellationError without its operation being called; a cancelled waiter
  // keeps its place until then.
  template <class Operation>
  auto run(Operation operation) -> std::invoke_result_t<Operation&> {
    using Result = typename std::invoke_result_t<Operation&>::value_type;
    co_await beginTurn();
    const bool cancelled = co_await isCancelled();
    if (cancelled) {
      endTurn();
      throw CancellationError();
    }
    std::exception_ptr error;
    std::optional<ResumeValue<Result>> result;
    try {
      if constexpr (std::is_void_v<Result>) {
        co_await operation();
        result.emplace();
      } else {
        result.emplace(co_await operation());
      }
    } catch (...) {
      error = std::current_exception();
    }
    endTurn();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<Result>) co_return std::move(*result);
  }

  // Whether a turn is under way (for tests and diagnostics).
  bool isBusy() const;
  std::size_t waitingCount() const;

 private:
  asio::awaitable<void> beginTurn();
  void endTurn();

  mutable std::mutex mutex_;
  bool busy_ = false;
  std::deque<std::shared_ptr<Resumption<void>>> waiting_;
};

}  // namespace kavori
