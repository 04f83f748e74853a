/*
 * Lets the holder of a begun session give it up until its end is marked; the mutex guards that
 * mark.
 */
#include "auth/BegunSession.hpp"

namespace kavori {

void BegunSession::markEnded() {
  std::lock_guard lock(mutex_);
  ended_ = true;
}

bool BegunSession::isEnded() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

asio::awaitable<void> BegunSession::discard() {
  if (isEnded()) co_return;
  co_await giveUpSession_(SessionEnd::discarded);
}

}  // namespace kavori
