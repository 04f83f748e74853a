#pragma once

#include <asio/awaitable.hpp>

#include "device-lock/DeviceLock.hpp"

namespace kavori {

// The state of the computer's device lock. Callers ask again whenever they
// need the answer: nothing is cached, so a changed password or enrolment shows
// in the next answer.
class LocalAuthenticator {
 public:
  virtual ~LocalAuthenticator() = default;

  // Cannot fail. May be called from any task, also by several at once.
  virtual asio::awaitable<DeviceLock> deviceLock() = 0;
};

}  // namespace kavori
