#pragma once

#include <asio/io_context.hpp>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/Async.hpp"
#include "platform/Clock.hpp"

namespace kavori::testing {

// Virtual time. Sleepers wake when the test advances the clock past their
// deadline, in deadline order (ties in the order they fell asleep), and each
// woken coroutine runs before the next one wakes. Nothing waits in real time.
class ManualClock final : public Clock {
 public:
  // `io` is the executor the code under test runs on; advancing drains it.
  explicit ManualClock(asio::io_context& io, Date start = Date{788918400.0} /* 2026-01-01 */,
                       TimeInterval uptime = 1000.0);

  Date now() const override;
  TimeInterval uptime() const override;
  asio::awaitable<void> sleep(TimeInterval seconds) override;

  // Moves both clocks forward, waking sleepers on the way.
  void advance(TimeInterval seconds);
  // The machine sleeps for `seconds`: both clocks move on and nothing runs;
  // sleepers whose time came meanwhile wake at the next advance (an advance
  // of 0 is the machine resuming).
  void sleepMachine(TimeInterval seconds);
  // Changes only the wall clock (the person set the time), waking nobody.
  void setWallClock(Date date);
  // How many coroutines sleep now.
  std::size_t sleeperCount() const;
  // Runs whatever is ready on the executor until nothing is.
  void drain();

 private:
  struct Sleeper {
    TimeInterval deadline;
    std::uint64_t order;
    std::shared_ptr<Resumption<void>> resumption;
  };

  asio::io_context& io_;
  mutable std::mutex mutex_;
  Date wall_;
  TimeInterval uptime_;
  std::uint64_t nextOrder_ = 0;
  std::vector<Sleeper> sleepers_;
};

}  // namespace kavori::testing
