#include "platform/Clock.hpp"

#include <asio/basic_waitable_timer.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <ctime>

#include "platform/Async.hpp"

namespace kavori {
namespace {

// A clock that keeps counting while the machine sleeps, for timers.
struct BootClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<BootClock>;
  // Asked of every standard clock; nothing here reads it.
  [[maybe_unused]] static constexpr bool is_steady = true;

  static time_point now() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};

using BootTimer = asio::basic_waitable_timer<BootClock>;

}  // namespace

Date SystemClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return Date::fromTimeIntervalSince1970(static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9);
}

TimeInterval SystemClock::uptime() const {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

asio::awaitable<void> SystemClock::sleep(TimeInterval seconds) {
  co_await checkCancellation();
  BootTimer timer(co_await asio::this_coro::executor);
  const auto interval = std::chrono::duration<double>(seconds > 0 ? seconds : 0);
  timer.expires_after(std::chrono::duration_cast<BootClock::duration>(interval));
  std::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  const bool cancelled = co_await isCancelled();
  if (ec || cancelled) throw CancellationError();
}

}  // namespace kavori
