#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>

#include "platform/Clock.hpp"

namespace kavori {

// A wait between two tries of something the person or the system may still
// change (App Attest that answers late, a switch that was just turned on).
// Callable from any task; never fails.
using Pause = std::function<asio::awaitable<void>()>;

// A pause of `seconds` of continuous time on `clock`, which ends early, and
// without error, when the waiting task is cancelled: the caller checks for
// itself whether to go on.
Pause pauseOn(std::shared_ptr<Clock> clock, TimeInterval seconds);

// Sleeps `seconds` of continuous time on `clock`: true once they have
// passed, false (at once) when the waiting task is cancelled. For the loops
// that end with their task.
asio::awaitable<bool> sleepUnlessCancelled(Clock& clock, TimeInterval seconds);

}  // namespace kavori
