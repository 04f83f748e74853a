#pragma once

#include <cstdint>
#include <mutex>

#include <asio/awaitable.hpp>

namespace kavori {

// A store whose content belongs to one signed-in session. It starts closed.
class SessionFencedStore {
 public:
  virtual ~SessionFencedStore() = default;

  // From now on the store accepts results of work begun under the session now held.
  virtual void open() = 0;
  // From now on the store accepts nothing; results of work begun before this
  // close are dropped when they arrive. What it holds stays until clear().
  virtual void close() = 0;
  // Erases everything; returns once no work begun before the call can write
  // into the store any more. Never fails.
  virtual asio::awaitable<void> clear() = 0;
};

// The fence state that conforming stores share: the open flag and a count of
// closes. Work notes the generation when it begins and may apply its result
// only while `admits(generation)` holds. Safe to use from any thread.
class SessionFence {
 public:
  using Generation = std::uint64_t;

  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    ++closes_;
  }
  bool isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
  }
  // The generation that work beginning now carries.
  Generation current() const {
    std::lock_guard lock(mutex_);
    return closes_;
  }
  // Whether a result of work begun at `generation` may be applied now: the
  // store is open and no close has happened since.
  bool admits(Generation generation) const {
    std::lock_guard lock(mutex_);
    return open_ && closes_ == generation;
  }

 private:
  mutable std::mutex mutex_;
  bool open_ = false;
  Generation closes_ = 0;
};

}  // namespace kavori
