#pragma once

// What the scoped primitives (task-local bindings, task groups) share: a body
// run as a coroutine of its own, on an executor of the scope's choosing, that
// the opening coroutine waits for however it ends. Not for direct use.

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/Async.hpp"

namespace kavori::detail {

// Suspends until the resumption handed to `registerWaiter` is resumed (it
// runs on the caller's executor once the coroutine has suspended). When the
// waiting task is cancelled meanwhile, `onCancel` runs where the cancellation
// is delivered (a task's own executor) and the wait goes on: its owner decides
// how it ends. `onCancel` may run after the resumption, and more than once.
template <class Register, class OnCancel>
asio::awaitable<std::monostate> suspendThroughCancellation(Register registerWaiter,
                                                           OnCancel onCancel) {
  return asio::async_initiate<decltype(asio::use_awaitable),
                              void(std::exception_ptr, std::monostate)>(
      [registerWaiter = std::move(registerWaiter),
       onCancel = std::move(onCancel)](auto handler) mutable {
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto resumption = std::make_shared<Resumption<void>>();
        // Resuming clears the slot, and with it the handler assigned here.
        resumption->attach(std::move(handler), false);
        if (slot.is_connected()) {
          slot.assign(
              [onCancel = std::move(onCancel)](asio::cancellation_type) mutable { onCancel(); });
        }
        registerWaiter(std::move(resumption));
      },
      asio::use_awaitable);
}

// The value type of the awaitable a body returns.
template <class Body>
using BodyResult = typename std::invoke_result_t<Body&>::value_type;

class TaskScope : public std::enable_shared_from_this<TaskScope> {
 public:
  explicit TaskScope(Executor executor) : executor_(std::move(executor)) {}
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

  const Executor& executor() const { return executor_; }
  bool cancelRequested() const { return cancelRequested_; }

  // Cancels the body, as cancelling a task does. Any thread; idempotent.
  void cancel() {
    if (cancelRequested_.exchange(true)) return;
    asio::post(executor_, [self = shared_from_this()] {
      if (self->started_ && !self->finished_) self->signal_.emit(asio::cancellation_type::terminal);
    });
  }

  // Runs `body` (a callable returning asio::awaitable<R>) as the scope's
  // coroutine and waits until it has ended, then gives its result or rethrows
  // its failure. The caller keeps `body`, `onCancel` and this scope alive
  // across the wait. When the calling task is cancelled, before or during the
  // wait, `onCancel` runs (it cancels the scope, and whatever else the scope
  // owns); the wait still lasts until the body has ended.
  template <class R, class Body, class OnCancel>
  asio::awaitable<R> run(Body& body, OnCancel& onCancel) {
    const bool cancelledBefore = co_await kavori::isCancelled();
    if (cancelledBefore) onCancel();
    std::optional<ResumeValue<R>> value;
    std::exception_ptr error;
    // Plain pointers only, so the registrar is safe inside the co_await
    // (docs/async.md); this frame outlives the body.
    auto* self = this;
    auto* result = &value;
    auto* failure = &error;
    auto* work = &body;
    auto* cancel = &onCancel;
    auto start = [self, result, failure, work](std::shared_ptr<Resumption<void>> done) {
      self->start<R>(*work, *result, *failure, std::move(done));
    };
    auto forward = [cancel] { (*cancel)(); };
    co_await suspendThroughCancellation(std::move(start), std::move(forward));
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*value);
  }

 private:
  template <class R, class Body>
  void start(Body& body, std::optional<ResumeValue<R>>& value, std::exception_ptr& error,
             std::shared_ptr<Resumption<void>> done) {
    auto entry = [this, &body, &value]() -> asio::awaitable<void> {
      co_await asio::this_coro::throw_if_cancelled(false);
      // A cancel that came before the start reaches the body now.
      started_ = true;
      if (cancelRequested_) signal_.emit(asio::cancellation_type::terminal);
      if constexpr (std::is_void_v<R>) {
        co_await body();
        value.emplace();
      } else {
        R result = co_await body();
        value.emplace(std::move(result));
      }
    };
    asio::co_spawn(
        executor_, std::move(entry),
        asio::bind_cancellation_slot(signal_.slot(),
                                     [this, &error, done = std::move(done)](std::exception_ptr e) {
                                       finished_ = true;
                                       error = e;
                                       done->resume(std::monostate{});
                                     }));
  }

  Executor executor_;
  asio::cancellation_signal signal_;  // used on executor_ only
  std::atomic<bool> cancelRequested_{false};
  bool started_ = false;   // executor_ only
  bool finished_ = false;  // executor_ only
};

}  // namespace kavori::detail
