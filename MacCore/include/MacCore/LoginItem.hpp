#pragma once

#include <asio/awaitable.hpp>

#include "MacCore/LoginItemStatus.hpp"

namespace kavori {

// The app's login item: the app itself, opened when the person logs in.
// Called from the core executor; never blocks it.
class LoginItem {
 public:
  virtual ~LoginItem() = default;

  // Never throws: anything but enabled or awaiting approval is notRegistered.
  virtual asio::awaitable<LoginItemStatus> status() = 0;
  // Throw the system's error when they fail.
  virtual asio::awaitable<void> registerItem() = 0;
  virtual asio::awaitable<void> unregister() = 0;
};

}  // namespace kavori
