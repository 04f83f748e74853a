#include "AppFoundation/OneAtATime.hpp"

namespace kavori {

asio::awaitable<void> OneAtATime::beginTurn() {
  {
    std::lock_guard lock(mutex_);
    if (!busy_) {
      busy_ = true;
      co_return;
    }
  }
  // Decided again where the waiter is queued, under the same lock as
  // endTurn: a turn that ended since the look above finds nobody to hand to,
  // and this caller must then take it, not wait for a hand-over that never
  // comes. Not cancellable: a cancelled waiter keeps its place and learns of
  // the cancellation when its turn comes.
  co_await suspend<void>(
      [this](std::shared_ptr<Resumption<void>> waiter) {
        {
          std::lock_guard lock(mutex_);
          if (busy_) {
            waiting_.push_back(std::move(waiter));
            return;
          }
          busy_ = true;
        }
        waiter->resume(std::monostate{});
      },
      false);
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
