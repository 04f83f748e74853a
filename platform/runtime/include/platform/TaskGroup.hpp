#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Async.hpp"
#include "platform/TaskScope.hpp"

namespace kavori {

namespace detail {

// A group's children and what they left behind, shared with the children.
template <class T>
struct TaskGroupState {
  struct Outcome {
    std::optional<ResumeValue<T>> value;
    std::exception_ptr error;
  };

  explicit TaskGroupState(std::shared_ptr<TaskScope> s) : scope(std::move(s)) {}

  const std::shared_ptr<TaskScope> scope;  // runs the group's body

  std::mutex mutex;
  std::uint64_t nextId = 0;
  // By id, in the order they were added (cancelled in that order): a group
  // of many children (a pass registering every slot) must not pay for each
  // ending child with a search through all the others.
  std::map<std::uint64_t, Task<void>> running;
  std::deque<Outcome> finished;  // not yet taken by next()
  std::exception_ptr failure;    // the first child failure
  bool cancelled = false;
  std::vector<std::shared_ptr<Resumption<void>>> waiters;

  // Cancels the body and every child. Any thread.
  void cancelAll() {
    std::vector<Task<void>> children;
    {
      std::lock_guard lock(mutex);
      cancelled = true;
      for (const auto& [id, child] : running) children.push_back(child);
    }
    scope->cancel();
    for (const auto& child : children) child.cancel();
  }

  void childEnded(std::uint64_t id, Outcome outcome, bool wasCancelled) {
    std::vector<std::shared_ptr<Resumption<void>>> toResume;
    bool failsGroup = false;
    {
      std::lock_guard lock(mutex);
      running.erase(id);
      if (outcome.error) {
        // A child that ends by cancellation although the group stands was
        // not asked to: that fails the group like any other failure.
        failsGroup = !cancelled && !failure;
        if (failsGroup) failure = outcome.error;
        if (wasCancelled || isCancellationException(outcome.error)) {
          outcome.error = std::make_exception_ptr(CancellationError());
        }
      }
      finished.push_back(std::move(outcome));
      toResume.swap(waiters);
    }
    if (failsGroup) cancelAll();
    for (auto& waiter : toResume) waiter->resume(std::monostate{});
  }

  // Resumes `waiter` at the next change, or at once when `ready()` holds.
  template <class Ready>
  void wait(std::shared_ptr<Resumption<void>> waiter, Ready ready) {
    {
      std::lock_guard lock(mutex);
      if (!ready()) {
        waiters.push_back(std::move(waiter));
        return;
      }
    }
    waiter->resume(std::monostate{});
  }
};

}  // namespace detail

template <class T = void>
class TaskGroup;

template <class T = void, class Body>
auto withTaskGroup(Body body)
    -> asio::awaitable<typename std::invoke_result_t<Body&, TaskGroup<T>&>::value_type>;

// Child tasks that belong to one scope, opened by withTaskGroup. Children
// start at once on the scope's executor and inherit the task-local values
// current where they are added. The scope ends only when every child has
// ended. Cancelling the group cancels its body and every child (cancelling the
// task that opened it cancels the group); the first child that fails cancels
// the group, and its failure becomes the scope's. Safe to use from any
// thread; the reference is valid only inside the body and its children.
template <class T>
class TaskGroup {
 public:
  using Value = ResumeValue<T>;

  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts `body` (a callable returning asio::awaitable<T>) as a child. In a
  // cancelled group the child starts cancelled.
  template <class Body>
  void addTask(Body body) {
    auto state = state_;
    std::lock_guard lock(state->mutex);
    const std::uint64_t id = state->nextId++;
    auto run = [state, id, body = std::move(body)]() mutable -> asio::awaitable<void> {
      typename detail::TaskGroupState<T>::Outcome outcome;
      try {
        if constexpr (std::is_void_v<T>) {
          co_await body();
          outcome.value.emplace();
        } else {
          T result = co_await body();
          outcome.value.emplace(std::move(result));
        }
      } catch (...) {
        outcome.error = std::current_exception();
      }
      const bool wasCancelled = co_await kavori::isCancelled();
      state->childEnded(id, std::move(outcome), wasCancelled);
    };
    // The child cannot end before it is listed: it needs the lock to report.
    auto child = Task<void>::spawn(state->scope->executor(), std::move(run));
    if (state->cancelled) child.cancel();
    state->running.emplace(id, std::move(child));
  }

  // As addTask, unless the group is cancelled: then nothing starts and the
  // answer is false.
  template <class Body>
  bool addTaskUnlessCancelled(Body body) {
    if (isCancelled()) return false;
    addTask(std::move(body));
    return true;
  }

  // The next child to end, in the order they end: its value, or its failure
  // rethrown (a cancelled child's as CancellationError). Nothing when no child
  // is left. The task's cancellation does not end this wait; it cancels the
  // group, so the children end soon.
  asio::awaitable<std::optional<Value>> next() {
    const auto state = state_;
    auto* shared = state.get();
    auto wait = [shared](std::shared_ptr<Resumption<void>> waiter) {
      shared->wait(std::move(waiter),
                   [shared] { return !shared->finished.empty() || shared->running.empty(); });
    };
    co_await suspend<void>(std::move(wait), false);
    std::exception_ptr error;
    std::optional<Value> value;
    {
      std::lock_guard lock(state->mutex);
      if (state->finished.empty()) co_return std::nullopt;
      auto outcome = std::move(state->finished.front());
      state->finished.pop_front();
      error = outcome.error;
      value = std::move(outcome.value);
    }
    if (error) std::rethrow_exception(error);
    co_return value;
  }

  // Waits until every child has ended and drops their values; then rethrows
  // the group's failure, if a child failed.
  asio::awaitable<void> waitForAll() {
    const auto state = state_;
    co_await untilNoneRuns(state.get());
    std::exception_ptr failure;
    {
      std::lock_guard lock(state->mutex);
      state->finished.clear();
      failure = state->failure;
    }
    if (failure) std::rethrow_exception(failure);
  }

  void cancelAll() const { state_->cancelAll(); }

  bool isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
  }

  // No child runs and none has a result waiting for next().
  bool isEmpty() const {
    std::lock_guard lock(state_->mutex);
    return state_->running.empty() && state_->finished.empty();
  }

 private:
  template <class U, class Body>
  friend auto withTaskGroup(Body body)
      -> asio::awaitable<typename std::invoke_result_t<Body&, TaskGroup<U>&>::value_type>;

  explicit TaskGroup(std::shared_ptr<detail::TaskScope> scope)
      : state_(std::make_shared<detail::TaskGroupState<T>>(std::move(scope))) {}

  static asio::awaitable<void> untilNoneRuns(detail::TaskGroupState<T>* shared) {
    for (;;) {
      bool none;
      {
        std::lock_guard lock(shared->mutex);
        none = shared->running.empty();
      }
      if (none) co_return;
      auto wait = [shared](std::shared_ptr<Resumption<void>> waiter) {
        shared->wait(std::move(waiter), [shared] { return shared->running.empty(); });
      };
      co_await suspend<void>(std::move(wait), false);
    }
  }

  // The scope's coroutine: the body, then every child. A failure of the body
  // cancels the group. The group's failure wins over the cancellation it
  // caused in the body; a failure of the body's own wins over it.
  template <class R, class Body>
  asio::awaitable<R> runBody(Body& body) {
    std::optional<ResumeValue<R>> value;
    std::exception_ptr error;
    try {
      if constexpr (std::is_void_v<R>) {
        co_await body(*this);
        value.emplace();
      } else {
        R result = co_await body(*this);
        value.emplace(std::move(result));
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (error) state_->cancelAll();
    co_await untilNoneRuns(state_.get());
    std::exception_ptr failure;
    {
      std::lock_guard lock(state_->mutex);
      failure = state_->failure;
    }
    if (failure && (!error || detail::isCancellationException(error)))
      std::rethrow_exception(failure);
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*value);
  }

  std::shared_ptr<detail::TaskGroupState<T>> state_;
};

// Runs `body` (a callable taking TaskGroup<T>& and returning
// asio::awaitable<R>) with a new group, waits for every child the body and
// its children added, and gives the body's result; rethrows the group's
// failure or the body's. The body runs on the caller's executor with the
// caller's task-local values.
//
//   auto loops = [&](TaskGroup<>& group) -> asio::awaitable<void> {
//     group.addTask(std::move(signsOfUse));
//     group.addTask(std::move(wakes));
//     co_await statusLoop();
//     group.cancelAll();
//   };
//   co_await withTaskGroup<void>(std::move(loops));
template <class T, class Body>
auto withTaskGroup(Body body)
    -> asio::awaitable<typename std::invoke_result_t<Body&, TaskGroup<T>&>::value_type> {
  using R = typename std::invoke_result_t<Body&, TaskGroup<T>&>::value_type;
  const Executor executor = co_await asio::this_coro::executor;
  TaskGroup<T> group(std::make_shared<detail::TaskScope>(executor));
  auto* g = &group;
  auto* b = &body;
  auto inScope = [g, b] { return g->template runBody<R>(*b); };
  auto cancel = [g] { g->cancelAll(); };
  if constexpr (std::is_void_v<R>) {
    co_await group.state_->scope->template run<void>(inScope, cancel);
  } else {
    co_return co_await group.state_->scope->template run<R>(inScope, cancel);
  }
}

}  // namespace kavori
