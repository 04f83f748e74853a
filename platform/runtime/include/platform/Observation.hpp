#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/Async.hpp"
#include "platform/AsyncStream.hpp"
#include "platform/ObservationRegistrar.hpp"

namespace kavori {

// Runs `action` (synchronously, on the core executor) and records which
// observable values it reads, then gives its result. `onChange` runs once,
// right after the first change of any of them, on the thread that changed it
// (the core executor); changes after that go unheard until the action is
// tracked again. When the action read nothing, `onChange` never runs.
template <class Action>
decltype(auto) withObservationTracking(Action&& action, std::function<void()> onChange) {
  const detail::TrackingScope scope(
      std::make_shared<detail::ObservationTracking>(std::move(onChange)));
  return std::forward<Action>(action)();
}

// A stream of empty signals for a view or loop that redraws from observable
// values: one signal at once, then one after each change of anything `action`
// read when it last ran. `action` runs now and again after every change (on
// `core`, by a posted job), so what it reads may differ from run to run. The
// stream keeps only the newest signal: a burst of changes while the reader is
// busy yields one. Cancelling the reader ends the stream and the tracking.
// Call it on the core executor.
AsyncStream<std::monostate> observationChanges(Executor core, std::function<void()> action);

}  // namespace kavori
