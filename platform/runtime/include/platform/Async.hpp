#pragma once

// The asynchronous runtime: one core executor per program (a single-threaded
// io_context, owned by the composition root), a worker pool for blocking work,
// and the small primitives everything else is built from.

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Error.hpp"

namespace kavori {

using Executor = asio::any_io_executor;

// A move-only callable, for handlers that asio hands out by value.
template <class Signature>
class UniqueFunction;

template <class R, class... Args>
class UniqueFunction<R(Args...)> {
 public:
  UniqueFunction() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction>>>
  UniqueFunction(F f) : impl_(std::make_unique<Impl<F>>(std::move(f))) {}

  explicit operator bool() const { return impl_ != nullptr; }
  R operator()(Args... args) { return impl_->call(std::forward<Args>(args)...); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual R call(Args... args) = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F f) : fn(std::move(f)) {}
    R call(Args... args) override { return fn(std::forward<Args>(args)...); }
    F fn;
  };
  std::unique_ptr<Base> impl_;
};

// True when the calling coroutine's task has been asked to cancel.
asio::awaitable<bool> isCancelled();
// Throws CancellationError when the calling task has been asked to cancel.
asio::awaitable<void> checkCancellation();

// The value a resumption carries: void becomes std::monostate.
template <class T>
using ResumeValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// One suspended coroutine, resumed exactly once from any thread with a value or
// an error. The coroutine continues on its own executor. A cancellable
// resumption is failed with CancellationError when the waiting task is
// cancelled, and then calls its cancellation callback (so its owner can forget
// it).
template <class T>
class Resumption : public std::enable_shared_from_this<Resumption<T>> {
 public:
  using Value = ResumeValue<T>;

  // Returns false when it had been resumed already.
  bool resume(Value value) { return complete(nullptr, std::move(value)); }
  bool fail(std::exception_ptr error) { return complete(std::move(error), Value{}); }
  bool isDone() const {
    std::lock_guard lock(mutex_);
    return done_;
  }

  // Called (once, on the waiter's executor) when the waiting task is cancelled.
  void onCancel(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    onCancel_ = std::move(callback);
  }

  template <class Handler>
  void attach(Handler handler, bool cancellable) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    {
      std::lock_guard lock(mutex_);
      handler_ = [handler = std::move(handler), work = std::move(work), slot, handing = handing_](
                     std::exception_ptr error, Value value) mutable {
        // The work guard travels with the posted handler and is released on
        // the waiter's own executor: released here, on the resuming thread,
        // it could be the last work of an io_context that its owner destroys
        // the moment run() returns.
        // The error moves along too: a copy left here would be released on
        // the resuming thread after the waiter may already have let go of
        // the exception, freeing it on a thread that no longer owns it.
        // The waiter goes on only once the resuming thread has left the
        // post: asio wakes the executor's thread after it let go of its
        // lock, so the waiter could otherwise end its io_context's run while
        // the resuming thread still signals it (the owner may then destroy
        // it, as a client that owns its io_context does on close).
        const auto executor = work.get_executor();
        asio::post(executor, [handler = std::move(handler), work = std::move(work), slot, handing,
                              error = std::move(error), value = std::move(value)]() mutable {
          { const std::lock_guard handedOver(*handing); }
          if (slot.is_connected()) slot.clear();
          handler(std::move(error), std::move(value));
        });
      };
    }
    if (cancellable && slot.is_connected()) {
      std::weak_ptr<Resumption> weak = this->shared_from_this();
      slot.assign([weak](asio::cancellation_type) {
        if (auto self = weak.lock()) self->cancelled();
      });
    }
  }

 private:
  bool complete(std::exception_ptr error, Value value) {
    // Held until the handler, and everything it holds of the executor, is
    // gone from this thread (the posted side waits for it). Recursive, so an
    // executor that runs the post at once cannot wait on itself.
    const std::lock_guard handing(*handing_);
    UniqueFunction<void(std::exception_ptr, Value)> handler;
    {
      std::lock_guard lock(mutex_);
      if (done_) return false;
      done_ = true;
      handler = std::move(handler_);
      onCancel_ = nullptr;
    }
    if (handler) handler(std::move(error), std::move(value));
    return true;
  }

  void cancelled() {
    std::function<void()> callback;
    {
      std::lock_guard lock(mutex_);
      if (done_) return;
      callback = onCancel_;
    }
    if (fail(std::make_exception_ptr(CancellationError())) && callback) callback();
  }

  mutable std::mutex mutex_;
  // Shared with the posted handler, which may outlive this resumption.
  const std::shared_ptr<std::recursive_mutex> handing_ = std::make_shared<std::recursive_mutex>();
  bool done_ = false;
  UniqueFunction<void(std::exception_ptr, Value)> handler_;
  std::function<void()> onCancel_;
};

// Suspends the calling coroutine; `registerWaiter` receives the resumption and
// stores it where the resuming side will find it. It runs on the caller's
// executor once the coroutine has suspended. A cancellable suspension is failed
// with CancellationError when the waiting task is cancelled; callers test for a
// cancellation that came earlier themselves (checkCancellation).
//
// This is deliberately not a coroutine: GCC 12 destroys by-value coroutine
// parameters twice when they are initialised from temporaries.
template <class T = void, class Register>
asio::awaitable<ResumeValue<T>> suspend(Register registerWaiter, bool cancellable) {
  return asio::async_initiate<decltype(asio::use_awaitable),
                              void(std::exception_ptr, ResumeValue<T>)>(
      [registerWaiter = std::move(registerWaiter), cancellable](auto handler) mutable {
        auto resumption = std::make_shared<Resumption<T>>();
        resumption->attach(std::move(handler), cancellable);
        registerWaiter(std::move(resumption));
      },
      asio::use_awaitable);
}

// The pool on which blocking work runs (HTTP, SQLite, files, key operations).
//
// Its threads, and the core loop that `runCore` runs, stay awake a short
// while before they sleep. A job handed to a thread that sleeps waits for the
// kernel to wake that thread, which on a virtual machine costs several times
// what the short jobs of a signature cost themselves. So a pool thread that
// has just finished a job looks for the next one for a little while, a job is
// given to a thread that is awake before one is woken, and the core loop looks
// for a job's result while one is out on the pool. Neither spins when the
// process may only run on one processor, where it would hold back the very
// thread it waits for.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads = 4);
  // The jobs already handed over still run, as a thread pool's join does.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Hands `job` to the next free pool thread, in the order given. A job must
  // not throw.
  void post(UniqueFunction<void()> job);

  // Runs `work` on the pool and resumes the caller on its own executor with
  // the result, or rethrows what `work` threw.
  template <class F>
  asio::awaitable<std::invoke_result_t<F&>> run(F work) {
    using R = std::invoke_result_t<F&>;
    // One post there and one back through a resumption, which hands the
    // job's value or what it threw over whole to the caller's thread and
    // lets the caller go on only once the pool thread has left its post. The
    // result travels in an optional, as a failed resumption carries an empty
    // value. The caller's cancellation is not connected: the work cannot be
    // stopped.
    using Carried = std::conditional_t<std::is_void_v<R>, void, std::optional<R>>;
    auto handOver = [this,
                     work = std::move(work)](std::shared_ptr<Resumption<Carried>> waiter) mutable {
      outstanding_.fetch_add(1, std::memory_order_relaxed);
      post([this, work = std::move(work), waiter = std::move(waiter)]() mutable {
        std::exception_ptr error;
        try {
          if constexpr (std::is_void_v<R>) {
            work();
            waiter->resume({});
          } else {
            waiter->resume(std::optional<R>(work()));
          }
        } catch (...) {
          error = std::current_exception();
        }
        // Failed only once the handler has ended: inside it, the exception
        // it handles would keep a hold on the object on this thread after the
        // caller had it.
        if (error) waiter->fail(std::move(error));
        outstanding_.fetch_sub(1, std::memory_order_release);
      });
    };
    if constexpr (std::is_void_v<R>) {
      co_await suspend<void>(std::move(handOver), false);
    } else {
      std::optional<R> result = co_await suspend<Carried>(std::move(handOver), false);
      co_return std::move(*result);
    }
  }

  // Waits, awake, for at most a short while until every job handed over
  // through `run` has handed its result back; true when none is left out.
  bool awaitOutstanding() const;

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<UniqueFunction<void()>> jobs_;  // guarded by mutex_
  std::size_t asleep_ = 0;                   // guarded by mutex_
  bool closing_ = false;                     // guarded by mutex_
  // Read without the lock by the threads that stay awake.
  std::atomic<std::size_t> queued_{0};
  std::atomic<std::size_t> awake_{0};
  std::atomic<bool> closed_{false};
  std::atomic<std::size_t> outstanding_{0};
  const bool spins_;
  std::vector<std::thread> threads_;
};

// Runs the core executor's io_context as `run()` does, looking awake for the
// results of the pool's jobs before it sleeps (see `WorkerPool`).
void runCore(asio::io_context& core, const WorkerPool& workers);

namespace detail {

// A task's shared state: the result once it is there, and who waits for it.
template <class T>
struct TaskState {
  using Value = ResumeValue<T>;

  explicit TaskState(Executor ex) : executor(std::move(ex)) {}

  Executor executor;
  asio::cancellation_signal signal;  // used on `executor` only
  std::atomic<bool> cancelRequested{false};
  std::atomic<bool> started{false};

  std::mutex mutex;
  std::optional<Value> value;
  std::exception_ptr error;
  bool finished = false;
  std::vector<std::shared_ptr<Resumption<void>>> waiters;

  void succeed(Value v) {
    {
      std::lock_guard lock(mutex);
      value.emplace(std::move(v));
    }
    finish();
  }

  void fail(std::exception_ptr e) {
    {
      std::lock_guard lock(mutex);
      error = std::move(e);
    }
    finish();
  }

  void finish() {
    std::vector<std::shared_ptr<Resumption<void>>> toResume;
    {
      std::lock_guard lock(mutex);
      finished = true;
      toResume.swap(waiters);
    }
    for (auto& w : toResume) w->resume(std::monostate{});
  }

  bool isFinished() {
    std::lock_guard lock(mutex);
    return finished;
  }

  // Resumes the waiter once the task has finished (at once if it has).
  void addWaiter(std::shared_ptr<Resumption<void>> waiter) {
    {
      std::lock_guard lock(mutex);
      if (!finished) {
        waiters.push_back(std::move(waiter));
        return;
      }
    }
    waiter->resume(std::monostate{});
  }

  // The finished task's result; rethrows its error.
  T result() {
    std::lock_guard lock(mutex);
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return *value;
  }
};

bool isCancellationException(const std::exception_ptr& error);

// The executor a new task runs on: `executor` with the spawning task's
// task-local values (or the values `executor` was bound to on purpose, see
// TaskContext::bind), so that tasks inherit them.
Executor taskExecutor(Executor executor);

}  // namespace detail

// A unit of asynchronous work started on an executor, which can be cancelled
// and awaited. Cancelling asks the work to stop: the cancellation reaches the
// operation it awaits, which then throws CancellationError. A cancelled task
// whose work failed yields CancellationError, never its failure.
template <class T>
class Task {
 public:
  Task() = default;

  // Starts `body` (a callable that returns asio::awaitable<T>) on `executor`.
  // The body begins after the caller has returned, as a scheduled job. The
  // task inherits the spawning task's task-local values (TaskContext.hpp).
  template <class Body>
  static Task spawn(Executor executor, Body body) {
    auto state = std::make_shared<detail::TaskState<T>>(detail::taskExecutor(std::move(executor)));
    asio::post(state->executor, [state, body = std::move(body)]() mutable {
      // The body's value goes straight into the state; co_spawn itself only
      // carries the error (it would want a default-constructible value).
      auto entry = [state, body = std::move(body)]() mutable -> asio::awaitable<void> {
        co_await asio::this_coro::throw_if_cancelled(false);
        // A cancel that came before the start reaches the body's state now.
        state->started = true;
        if (state->cancelRequested) state->signal.emit(asio::cancellation_type::terminal);
        if constexpr (std::is_void_v<T>) {
          co_await body();
          state->succeed(std::monostate{});
        } else {
          T result = co_await body();
          state->succeed(std::move(result));
        }
      };
      asio::co_spawn(
          state->executor, std::move(entry),
          asio::bind_cancellation_slot(state->signal.slot(), [state](std::exception_ptr e) {
            if (!e) return;
            if (state->cancelRequested || detail::isCancellationException(e)) {
              e = std::make_exception_ptr(CancellationError());
            }
            state->fail(e);
          }));
    });
    Task task;
    task.state_ = std::move(state);
    return task;
  }

  explicit operator bool() const { return state_ != nullptr; }

  // Asks the task to cancel. Safe from any thread; idempotent.
  void cancel() const {
    if (!state_) return;
    if (state_->cancelRequested.exchange(true)) return;
    asio::post(state_->executor, [state = state_] {
      if (state->started) state->signal.emit(asio::cancellation_type::terminal);
    });
  }

  bool isCancelled() const { return state_ && state_->cancelRequested; }
  bool isFinished() const { return state_ && state_->isFinished(); }

  // Waits for the task's result (waiting does not cancel the task, and the
  // waiter's own cancellation does not end the wait, as with a task's value).
  asio::awaitable<T> value() const {
    // GCC 12 destroys temporaries that live across a suspension twice, so
    // what goes into a co_await expression is trivially destructible: the
    // registrar sees the state through this frame's reference.
    const auto state = state_;
    if (!state->isFinished()) {
      auto* shared = state.get();
      auto wait = [shared](std::shared_ptr<Resumption<void>> waiter) {
        shared->addWaiter(std::move(waiter));
      };
      co_await suspend<void>(std::move(wait), false);
    }
    if constexpr (std::is_void_v<T>) {
      state->result();
    } else {
      co_return state->result();
    }
  }

  bool operator==(const Task& other) const { return state_ == other.state_; }

 private:
  std::shared_ptr<detail::TaskState<T>> state_;
};

}  // namespace kavori
