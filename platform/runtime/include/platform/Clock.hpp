#pragma once

#include <asio/awaitable.hpp>
#include <asio/any_io_executor.hpp>

#include "platform/Date.hpp"

namespace kavori {

// Time, as every component reads it. Nothing else reads a system clock or
// starts a timer, so tests run every timing rule on virtual time.
class Clock {
 public:
  virtual ~Clock() = default;

  // Wall-clock time.
  virtual Date now() const = 0;
  // Seconds since an arbitrary origin that keeps counting while the machine
  // sleeps (CLOCK_BOOTTIME). Only differences are meaningful.
  virtual TimeInterval uptime() const = 0;
  // Suspends the calling coroutine for the interval of continuous time; a
  // non-positive interval still yields once. Throws CancellationError when
  // the calling task is cancelled before or while it sleeps.
  virtual asio::awaitable<void> sleep(TimeInterval seconds) = 0;
};

// The machine's clocks.
class SystemClock final : public Clock {
 public:
  Date now() const override;
  TimeInterval uptime() const override;
  asio::awaitable<void> sleep(TimeInterval seconds) override;
};

}  // namespace kavori
