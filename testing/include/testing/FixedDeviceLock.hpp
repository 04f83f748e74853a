#pragma once

// Header-only: for the tests of libraries that link device-lock.

#include <optional>

#include "device-lock/LocalAuthenticator.hpp"
#include "testing/HeldCalls.hpp"

namespace kavori::testing {

// The computer's device lock as the test sets it (there, unless the test says
// otherwise); counts the questions, which can be held.
class FixedDeviceLock final : public LocalAuthenticator {
 public:
  FixedDeviceLock() = default;
  explicit FixedDeviceLock(DeviceLock answer) : lock(answer) {}

  asio::awaitable<DeviceLock> deviceLock() override {
    ++asks;
    co_await calls.pass();
    co_return lock;
  }

  DeviceLock lock = DeviceLock::present(std::nullopt);
  int asks = 0;
  HeldCalls calls;
};

}  // namespace kavori::testing
