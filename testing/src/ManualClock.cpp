#include "testing/ManualClock.hpp"

#include "testing/Async.hpp"

#include <algorithm>

namespace kavori::testing {

ManualClock::ManualClock(asio::io_context& io, Date start, TimeInterval uptime)
    : io_(io), wall_(start), uptime_(uptime) {}

Date ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

TimeInterval ManualClock::uptime() const {
  std::lock_guard lock(mutex_);
  return uptime_;
}

asio::awaitable<void> ManualClock::sleep(TimeInterval seconds) {
  co_await checkCancellation();
  auto enqueue = [this, seconds](std::shared_ptr<Resumption<void>> resumption) {
    std::lock_guard lock(mutex_);
    const auto order = nextOrder_++;
    resumption->onCancel([this, order] {
      std::lock_guard inner(mutex_);
      std::erase_if(sleepers_, [order](const Sleeper& s) { return s.order == order; });
    });
    sleepers_.push_back({uptime_ + std::max(seconds, 0.0), order, std::move(resumption)});
  };
  co_await suspend<void>(std::move(enqueue), true);
  co_return;
}

void ManualClock::advance(TimeInterval seconds) {
  drain();
  TimeInterval target;
  {
    std::lock_guard lock(mutex_);
    target = uptime_ + seconds;
  }
  for (;;) {
    std::shared_ptr<Resumption<void>> next;
    {
      std::lock_guard lock(mutex_);
      auto earliest = std::min_element(
          sleepers_.begin(), sleepers_.end(), [](const Sleeper& a, const Sleeper& b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
          });
      if (earliest == sleepers_.end() || earliest->deadline > target) break;
      // A deadline passed while the machine slept wakes its sleeper now.
      const TimeInterval at = std::max(earliest->deadline, uptime_);
      wall_ = wall_.addingTimeInterval(at - uptime_);
      uptime_ = at;
      next = std::move(earliest->resumption);
      sleepers_.erase(earliest);
    }
    next->resume(std::monostate{});
    drain();
  }
  {
    std::lock_guard lock(mutex_);
    wall_ = wall_.addingTimeInterval(target - uptime_);
    uptime_ = target;
  }
  drain();
}

void ManualClock::sleepMachine(TimeInterval seconds) {
  std::lock_guard lock(mutex_);
  uptime_ += seconds;
  wall_ = wall_.addingTimeInterval(seconds);
}

void ManualClock::setWallClock(Date date) {
  std::lock_guard lock(mutex_);
  wall_ = date;
}

std::size_t ManualClock::sleeperCount() const {
  std::lock_guard lock(mutex_);
  return sleepers_.size();
}

void ManualClock::drain() {
  testing::drain(io_);
}

}  // namespace kavori::testing
