/*
 * Sleeps on a clock and reports cancellation as a false result instead of an exception; other
 * errors still reach the caller.
 */
#include "MacCore/Pause.hpp"

#include "platform/Error.hpp"

namespace kavori {

namespace {

// Takes the pointer by value so that the coroutine frame keeps the clock alive through the sleep.
asio::awaitable<void> pauseFor(std::shared_ptr<Clock> clock, TimeInterval seconds) {
  co_await sleepUnlessCancelled(*clock, seconds);
}

}  // namespace

asio::awaitable<bool> sleepUnlessCancelled(Clock& clock, TimeInterval seconds) {
  try {
    co_await clock.sleep(seconds);
  } catch (const CancellationError&) {
    co_return false;
  }
  co_return true;
}

Pause pauseOn(std::shared_ptr<Clock> clock, TimeInterval seconds) {
  return [clock = std::move(clock), seconds] { return pauseFor(clock, seconds); };
}

}  // namespace kavori
