#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <mutex>

#include "AppFoundation/SessionEnd.hpp"

namespace kavori {

// The handle of one hand-over of a session to the session manager. It learns
// when its session has ended or been superseded, and can give its session up;
// a handle of an older hand-over never ends a newer session.
class BegunSession {
 public:
  // Asks the manager to end this hand-over's session; callable from any
  // executor, and harmless once the manager is gone.
  using GiveUp = std::function<asio::awaitable<void>(SessionEnd)>;

  explicit BegunSession(GiveUp giveUp) : giveUpSession_(std::move(giveUp)) {}
  BegunSession(const BegunSession&) = delete;
  BegunSession& operator=(const BegunSession&) = delete;

  void markEnded();
  bool isEnded() const;

  // Ends the session as discarded, unless it has ended already.
  asio::awaitable<void> discard();

 private:
  mutable std::mutex mutex_;
  bool ended_ = false;
  const GiveUp giveUpSession_;
};

}  // namespace kavori
