#pragma once

#include <asio/this_coro.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "Kavori/Fido2.hpp"
#include "platform/Async.hpp"
#include "platform/CancellableContinuation.hpp"
#include "platform/Clock.hpp"

namespace kavori {

// One sign-in with a security key: its library session and the person's
// cancel, which may come from the dialog's thread at any moment and ends
// whatever the sign-in waits for then.
class SecurityKeyAttempt final : public std::enable_shared_from_this<SecurityKeyAttempt> {
 public:
  SecurityKeyAttempt(std::shared_ptr<Fido2> fido, WorkerPool& pool, std::shared_ptr<Clock> clock)
      : fido_(std::move(fido)), pool_(pool), clock_(std::move(clock)) {}

  // The person cancelled. From any thread; the first call counts.
  void cancelByPerson() {
    std::function<void()> interrupt;
    {
      std::lock_guard lock(mutex_);
      if (cancelled_) return;
      cancelled_ = true;
      interrupt = std::move(interrupt_);
    }
    fido_->cancel();
    if (interrupt) interrupt();
  }
  bool cancelledByPerson() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

  // Runs `work(fido)` on the pool and gives its result. A cancel of the
  // person's or of the calling task asks the key to stop; the wait still ends
  // only with the work, which needs the session until it returns, and then
  // in CancellationError when the task was cancelled.
  template <class Work>
  asio::awaitable<std::invoke_result_t<Work&, Fido2&>> onKey(Work work) {
    using R = std::invoke_result_t<Work&, Fido2&>;
    auto fido = fido_;
    WorkerPool* pool = &pool_;
    auto start = [fido, pool, work = std::move(work)](CancellableContinuation<R> done) mutable {
      pool->post([fido, work = std::move(work), done]() mutable { done.resume(work(*fido)); });
    };
    auto stop = [fido](CancellableContinuation<R>) { fido->cancel(); };
    R result = co_await withCancellableContinuation<R>(std::move(start), std::move(stop));
    const bool cancelled = co_await isCancelled();
    if (cancelled) throw CancellationError();
    co_return result;
  }

  // Waits until `begin`'s resume function is called (once, from any thread)
  // and gives its value; nothing when the person cancelled first (also
  // before the wait began). Throws CancellationError when the calling task
  // is cancelled.
  template <class T>
  asio::awaitable<std::optional<T>> untilPerson(std::function<void(std::function<void(T)>)> begin) {
    auto self = shared_from_this();
    auto start = [self, begin = std::move(begin)](CancellableContinuation<std::optional<T>> done) {
      auto interrupt = [done] { done.resume(std::optional<T>()); };
      if (!self->interruptWith(interrupt)) {
        interrupt();
        return;
      }
      begin([done](T value) { done.resume(std::optional<T>(std::move(value))); });
    };
    auto stop = [](CancellableContinuation<std::optional<T>> done) {
      done.fail(CancellationError());
    };
    std::optional<T> answer;
    std::exception_ptr failure;
    try {
      answer =
          co_await withCancellableContinuation<std::optional<T>>(std::move(start), std::move(stop));
    } catch (...) {
      failure = std::current_exception();
    }
    interruptWith(nullptr);
    if (failure) std::rethrow_exception(failure);
    co_return answer;
  }

  // Sleeps on the clock; the person's cancel wakes it at once.
  asio::awaitable<void> pause(TimeInterval seconds) {
    const Executor executor = co_await asio::this_coro::executor;
    Task<void> sleeper;
    Task<void>* held = &sleeper;
    const std::shared_ptr<Clock> clock = clock_;
    std::function<void(std::function<void(std::monostate)>)> begin =
        [held, clock, seconds, executor](std::function<void(std::monostate)> woke) {
          *held = Task<void>::spawn(executor, [clock, seconds, woke]() -> asio::awaitable<void> {
            try {
              co_await clock->sleep(seconds);
            } catch (const CancellationError&) {
            }
            woke(std::monostate{});
          });
        };
    std::exception_ptr failure;
    try {
      co_await untilPerson<std::monostate>(std::move(begin));
    } catch (...) {
      failure = std::current_exception();
    }
    sleeper.cancel();
    if (failure) std::rethrow_exception(failure);
  }

 private:
  // Makes `interrupt` what the person's cancel runs; false (and nothing set)
  // when the person has cancelled already.
  bool interruptWith(std::function<void()> interrupt) {
    std::lock_guard lock(mutex_);
    if (cancelled_ && interrupt) return false;
    interrupt_ = std::move(interrupt);
    return true;
  }

  const std::shared_ptr<Fido2> fido_;
  WorkerPool& pool_;
  const std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  bool cancelled_ = false;           // guarded by mutex_
  std::function<void()> interrupt_;  // guarded by mutex_
};

}  // namespace kavori
