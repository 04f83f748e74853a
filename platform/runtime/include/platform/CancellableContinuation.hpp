#pragma once

#include <asio/dispatch.hpp>

#include <atomic>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/Async.hpp"
#include "platform/Error.hpp"

namespace kavori {

template <class T>
class CancellableContinuation;

namespace detail {

template <class T>
struct ContinuationCore {
  explicit ContinuationCore(std::shared_ptr<Resumption<T>> r) : resumption(std::move(r)) {}
  // A wait that nobody can end any more ends as cancelled rather than never.
  ~ContinuationCore() { resumption->fail(std::make_exception_ptr(CancellationError())); }
  ContinuationCore(const ContinuationCore&) = delete;
  ContinuationCore& operator=(const ContinuationCore&) = delete;

  const std::shared_ptr<Resumption<T>> resumption;
  std::atomic<bool> cancelHandled{false};
};

}  // namespace detail

// The resuming side's handle on a suspended wait (withCancellableContinuation).
// Copies share one wait, which is resumed once: later resumptions are ignored.
// Safe from any thread; the waiter continues on its own executor. When the
// last copy goes away unresumed, the wait ends with CancellationError.
template <class T>
class CancellableContinuation {
 public:
  using Value = ResumeValue<T>;

  CancellableContinuation() = default;

  // False when the wait had ended already (or there is none).
  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  bool resume(U value) const {
    return core_ && core_->resumption->resume(std::move(value));
  }
  template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
  bool resume() const {
    return core_ && core_->resumption->resume(std::monostate{});
  }
  // Ends the wait with `error`, which the waiter rethrows.
  bool fail(std::exception_ptr error) const {
    return core_ && core_->resumption->fail(std::move(error));
  }
  template <class E, class = std::enable_if_t<std::is_base_of_v<std::exception, E>>>
  bool fail(E error) const {
    return fail(std::make_exception_ptr(std::move(error)));
  }

  bool isPending() const { return core_ && !core_->resumption->isDone(); }
  explicit operator bool() const { return core_ != nullptr; }

 private:
  template <class U, class Start, class OnCancel>
  friend asio::awaitable<U> withCancellableContinuation(Start start, OnCancel onCancel);

  explicit CancellableContinuation(std::shared_ptr<detail::ContinuationCore<T>> core)
      : core_(std::move(core)) {}

  std::shared_ptr<detail::ContinuationCore<T>> core_;
};

// Suspends the calling task until another task (or thread) resumes the
// continuation, and gives the value it was resumed with, or rethrows the
// error it was failed with.
//
// `start(continuation)` runs on the caller's executor once the task has
// suspended: it hands the continuation to the side that will resume it.
// When the calling task is cancelled, also before the wait began,
// `onCancel(continuation)` runs once, on the caller's executor, while the wait
// is still pending; the wait still ends only when the continuation is resumed,
// so the handler decides how (resume with a value, or fail). Pass named
// callables (docs/async.md).
//
//   auto park = [this](CancellableContinuation<std::string> c) { pending_ = c; };
//   auto stop = [this](CancellableContinuation<std::string> c) { pending_ = {};
//   c.fail(CancellationError()); }; std::string id = co_await
//   withCancellableContinuation<std::string>(std::move(park), std::move(stop));
template <class T = void, class Start, class OnCancel>
asio::awaitable<T> withCancellableContinuation(Start start, OnCancel onCancel) {
  using Core = detail::ContinuationCore<T>;
  const bool cancelledBefore = co_await isCancelled();
  const Executor executor = co_await asio::this_coro::executor;
  // Owned by the wait itself, as cancellation may be delivered after this
  // frame is gone.
  auto cancelHandler = std::make_shared<OnCancel>(std::move(onCancel));
  auto* starter = &start;
  auto* handler = &cancelHandler;
  const auto* core = &executor;
  auto initiate = [starter, handler, core, cancelledBefore](auto completion) {
    auto slot = asio::get_associated_cancellation_slot(completion);
    auto resumption = std::make_shared<Resumption<T>>();
    // Resuming clears the slot, and with it the cancellation handler below.
    resumption->attach(std::move(completion), false);
    auto shared = std::make_shared<Core>(resumption);
    std::weak_ptr<Core> weak = shared;
    auto onCancelHere = [weak, run = *handler, ex = *core] {
      asio::dispatch(ex, [weak, run] {
        const auto c = weak.lock();
        if (!c || c->resumption->isDone() || c->cancelHandled.exchange(true)) return;
        (*run)(CancellableContinuation<T>(c));
      });
    };
    if (slot.is_connected()) {
      slot.assign([onCancelHere](asio::cancellation_type) { onCancelHere(); });
    }
    (*starter)(CancellableContinuation<T>(shared));
    if (cancelledBefore) onCancelHere();
  };
  auto value = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                             void(std::exception_ptr, ResumeValue<T>)>(
      std::move(initiate), asio::use_awaitable);
  if constexpr (std::is_void_v<T>) {
    (void)value;
  } else {
    co_return std::move(value);
  }
}

// As above; a cancellation ends the wait with CancellationError.
template <class T = void, class Start>
asio::awaitable<T> withCancellableContinuation(Start start) {
  auto cancel = [](CancellableContinuation<T> continuation) {
    continuation.fail(CancellationError());
  };
  return withCancellableContinuation<T>(std::move(start), std::move(cancel));
}

}  // namespace kavori
