#include "AppFoundation/OneAtATime.hpp"

namespace kavori {

asio::awaitable<void> OneAtATime::beginTurn() {
  bool mustWait = false;
  {
    std::lock_guard lock(mutex_);
    if (busy_) {
      mustWait = true;
    } else {
      busy_ = true;
    }
  }
  if (mustWait) {
    // Not cancellable: a cancelled waiter keeps its place and learns of the
    // cancellation when its turn comes.
    co_await suspend<void>(
        [this](std::shared_ptr<Resumption<void>> waiter) {
          std::lock_guard lock(mutex_);
          waiting_.push_back(std::move(waiter));
        },
        false);
  }
}

void OneAtATime::endTurn() {
  std::shared_ptr<Resumption<void>> next;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      busy_ = false;
      return;
    }
    // The turn passes on without ever clearing busy.
    next = std::move(waiting_.front());
    waiting_.pop_front();
  }
  next->resume(std::monostate{});
}

bool OneAtATime::isBusy() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

std::size_t OneAtATime::waitingCount() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

}  // namespace kavori
