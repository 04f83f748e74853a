#pragma once

#include <deque>
#include <memory>
#include <variant>

#include "platform/Async.hpp"

namespace kavori::testing {

// Calls of a double that wait, in arrival order, until the test lets them go,
// so a test decides exactly what the code under test sees at each of its
// waits. Used on one executor.
class HeldCalls {
 public:
  bool hold = false;
  // While set, a waiting call whose task is cancelled ends at once with
  // CancellationError (as a cancellable operation does); otherwise it waits
  // on until it is let go (as blocking work does).
  bool cancellable = false;

  asio::awaitable<void> pass() {
    if (!hold) co_return;
    co_await suspend<void>(
        [this](std::shared_ptr<Resumption<void>> call) { waiting_.push_back(std::move(call)); },
        cancellable);
  }
  // Calls still waiting; one that a cancellation ended counts until it is let go.
  std::size_t waiting() const { return waiting_.size(); }
  // Lets the oldest waiting call go on; false when none waits.
  bool releaseOne() {
    if (waiting_.empty()) return false;
    auto call = std::move(waiting_.front());
    waiting_.pop_front();
    call->resume(std::monostate{});
    return true;
  }
  void releaseAll() {
    while (releaseOne()) {
    }
  }

 private:
  std::deque<std::shared_ptr<Resumption<void>>> waiting_;
};

}  // namespace kavori::testing
