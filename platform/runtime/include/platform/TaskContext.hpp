#pragma once

// The values bound to a task (its task-local values) and how work carries them.
//
// A task's values travel with its executor: a task that has values runs on an
// executor that wraps the core executor and, around every handler it runs,
// makes those values the thread's current ones. Every resumption of the task
// goes through that executor, so a read between two suspensions sees exactly
// the task's values, and nothing is shared with the tasks it interleaves with.

#include <memory>
#include <utility>

#include "platform/Async.hpp"

namespace kavori {

class TaskContext;

namespace detail {

// The executor a scope that binds values runs on: the core executor under
// `executor`, with `values`.
Executor scopeExecutor(const Executor& executor, const TaskContext& values);

// One bound value. A context is a chain of them, newest first, shared by every
// task that inherited it and never changed once built.
struct TaskValueNode {
  TaskValueNode(const void* k, std::shared_ptr<const TaskValueNode> n)
      : key(k), next(std::move(n)) {}
  virtual ~TaskValueNode() = default;

  const void* key;
  std::shared_ptr<const TaskValueNode> next;
};

template <class T>
struct TaskValue final : TaskValueNode {
  TaskValue(const void* k, std::shared_ptr<const TaskValueNode> n, T v)
      : TaskValueNode(k, std::move(n)), value(std::move(v)) {}
  T value;
};

// The values of the work running on this thread now; null outside any work
// that has values.
const TaskValueNode* currentTaskValues();

}  // namespace detail

// An immutable set of task-local values, as one task holds them.
class TaskContext {
 public:
  // No values.
  TaskContext() = default;

  // The values of the calling task (none outside a task or in one that has
  // none). Cheap: a copy of a shared pointer.
  static TaskContext current();
  // The values of the calling coroutine, read from the executor it runs on.
  static asio::awaitable<TaskContext> ofThisCoroutine();

  // An executor that runs work with exactly these values: a task spawned on
  // it has them instead of its spawner's. `TaskContext().bind(ex)` starts a
  // task that inherits nothing (a detached task).
  Executor bind(Executor executor) const;

  // These values with `value` bound to `key` (hiding an older binding of it).
  template <class T>
  TaskContext adding(const void* key, T value) const {
    return TaskContext(
        std::make_shared<const detail::TaskValue<T>>(key, values_, std::move(value)));
  }

  // The value bound to `key`, or null. `T` must be the type it was bound with.
  template <class T>
  const T* find(const void* key) const {
    return find<T>(values_.get(), key);
  }
  template <class T>
  static const T* find(const detail::TaskValueNode* node, const void* key) {
    for (; node != nullptr; node = node->next.get()) {
      if (node->key == key) return &static_cast<const detail::TaskValue<T>*>(node)->value;
    }
    return nullptr;
  }

  bool isEmpty() const { return values_ == nullptr; }

 private:
  explicit TaskContext(std::shared_ptr<const detail::TaskValueNode> values)
      : values_(std::move(values)) {}

  friend Executor detail::scopeExecutor(const Executor& executor, const TaskContext& values);

  std::shared_ptr<const detail::TaskValueNode> values_;
};

}  // namespace kavori
