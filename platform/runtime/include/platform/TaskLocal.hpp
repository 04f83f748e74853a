#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/Async.hpp"
#include "platform/TaskContext.hpp"
#include "platform/TaskScope.hpp"

namespace kavori {

// A value bound to a task and the tasks it starts, with a default where none
// is bound. The object is the key: declare one per value, next to its only
// reader, for the life of the program (it holds no state of its own; the
// values live in the tasks).
//
//   inline const TaskLocal<bool> countsAsRenewal{true};
//   auto pass = [&]() -> asio::awaitable<Outcome> { ... };
//   Outcome o = co_await countsAsRenewal.withValue(false, std::move(pass));
//   ... deep inside, in the same task or a child:  if (countsAsRenewal.get()) ...
template <class T>
class TaskLocal {
 public:
  explicit TaskLocal(T defaultValue = T{}) : default_(std::move(defaultValue)) {}
  TaskLocal(const TaskLocal&) = delete;
  TaskLocal& operator=(const TaskLocal&) = delete;

  // The value bound in the calling task (its innermost binding), else the
  // default. Works in plain functions called from a task too.
  T get() const {
    const T* bound = TaskContext::find<T>(detail::currentTaskValues(), this);
    return bound != nullptr ? *bound : default_;
  }

  // Runs `body` (a callable returning asio::awaitable<R>) with `value` bound
  // for its whole duration, and gives its result or rethrows its failure.
  // Tasks and group children it starts inherit the binding; outside `body`,
  // and in tasks that run alongside it, the binding is not seen. The calling
  // task's cancellation reaches `body`, also one that came before.
  template <class Body>
  std::invoke_result_t<Body&> withValue(T value, Body body) const {
    using R = detail::BodyResult<Body>;
    const TaskContext outer = co_await TaskContext::ofThisCoroutine();
    const Executor executor = co_await asio::this_coro::executor;
    auto scope = std::make_shared<detail::TaskScope>(
        detail::scopeExecutor(executor, outer.adding(this, std::move(value))));
    auto cancel = [s = scope.get()] { s->cancel(); };
    if constexpr (std::is_void_v<R>) {
      co_await scope->template run<void>(body, cancel);
    } else {
      co_return co_await scope->template run<R>(body, cancel);
    }
  }

 private:
  T default_;
};

}  // namespace kavori
