#include "platform/TaskContext.hpp"

#include <asio/execution.hpp>
#include <asio/prefer.hpp>
#include <asio/query.hpp>
#include <asio/require.hpp>

#include <type_traits>
#include <typeinfo>

namespace kavori {
namespace {

using Values = std::shared_ptr<const detail::TaskValueNode>;

// The values of the handler running on this thread. It points into the
// handler's own wrapper, which outlives the call.
thread_local const Values* currentValues = nullptr;

class CurrentValues {
 public:
  explicit CurrentValues(const Values* values) : saved_(currentValues) { currentValues = values; }
  ~CurrentValues() { currentValues = saved_; }
  CurrentValues(const CurrentValues&) = delete;
  CurrentValues& operator=(const CurrentValues&) = delete;

 private:
  const Values* saved_;
};

// An executor that runs everything handed to it with a task's values current.
// Properties are those of the executor it wraps.
class ContextExecutor {
 public:
  // `chosen` marks an executor bound on purpose (TaskContext::bind): a task
  // spawned on it takes these values instead of its spawner's.
  ContextExecutor(Executor inner, Values values, bool chosen) noexcept
      : inner_(std::move(inner)), values_(std::move(values)), chosen_(chosen) {}

  const Executor& inner() const noexcept { return inner_; }
  const Values& values() const noexcept { return values_; }
  bool chosen() const noexcept { return chosen_; }

  template <class Property,
            class = std::enable_if_t<asio::can_query<const Executor&, const Property&>::value>>
  decltype(auto) query(const Property& property) const {
    return asio::query(inner_, property);
  }

  template <class Property,
            class = std::enable_if_t<asio::can_require<const Executor&, const Property&>::value>>
  ContextExecutor require(const Property& property) const {
    return ContextExecutor(asio::require(inner_, property), values_, chosen_);
  }

  template <class Property,
            class = std::enable_if_t<asio::can_prefer<const Executor&, const Property&>::value>>
  ContextExecutor prefer(const Property& property) const {
    return ContextExecutor(asio::prefer(inner_, property), values_, chosen_);
  }

  template <class F>
  void execute(F&& f) const {
    inner_.execute(Bound<std::decay_t<F>>{values_, std::forward<F>(f)});
  }

  friend bool operator==(const ContextExecutor& a, const ContextExecutor& b) noexcept {
    return a.inner_ == b.inner_ && a.values_ == b.values_ && a.chosen_ == b.chosen_;
  }

 private:
  template <class F>
  struct Bound {
    Values values;
    F f;
    void operator()() {
      const CurrentValues current(&values);
      f();
    }
  };

  Executor inner_;
  Values values_;
  bool chosen_;
};

// asio's target() casts without checking the type.
const ContextExecutor* asContextExecutor(const Executor& executor) {
  if (!executor || executor.target_type() != typeid(ContextExecutor)) return nullptr;
  return executor.target<ContextExecutor>();
}

Values valuesOf(const Executor& executor) {
  const auto* wrapped = asContextExecutor(executor);
  return wrapped != nullptr ? wrapped->values() : nullptr;
}

const Executor& innerOf(const Executor& executor) {
  const auto* wrapped = asContextExecutor(executor);
  return wrapped != nullptr ? wrapped->inner() : executor;
}

Executor withValues(const Executor& inner, Values values, bool chosen) {
  if (values == nullptr && !chosen) return inner;
  return ContextExecutor(inner, std::move(values), chosen);
}

}  // namespace

namespace detail {

const TaskValueNode* currentTaskValues() {
  return currentValues != nullptr ? currentValues->get() : nullptr;
}

Executor taskExecutor(Executor executor) {
  const auto* wrapped = asContextExecutor(executor);
  if (wrapped != nullptr && wrapped->chosen()) {
    return withValues(wrapped->inner(), wrapped->values(), false);
  }
  return withValues(innerOf(executor), currentValues != nullptr ? *currentValues : nullptr, false);
}

Executor scopeExecutor(const Executor& executor, const TaskContext& values) {
  return withValues(innerOf(executor), values.values_, false);
}

}  // namespace detail

TaskContext TaskContext::current() {
  return TaskContext(currentValues != nullptr ? *currentValues : nullptr);
}

asio::awaitable<TaskContext> TaskContext::ofThisCoroutine() {
  const Executor executor = co_await asio::this_coro::executor;
  co_return TaskContext(valuesOf(executor));
}

Executor TaskContext::bind(Executor executor) const {
  return withValues(innerOf(executor), values_, true);
}

}  // namespace kavori
