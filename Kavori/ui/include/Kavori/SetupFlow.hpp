#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>

#include "MacCore/SetupScreen.hpp"

namespace kavori {

class Setup;

// What the setup view reads of the setup flow and asks of it, on the core:
// the flow's screen (observed) and its operations, none of which throws.
struct SetupFlow {
  std::function<SetupScreen()> screen;
  std::function<asio::awaitable<void>()> continueSetup;
  std::function<void()> backToStart;
  std::function<asio::awaitable<void>()> turnOn;
  std::function<asio::awaitable<void>()> retryTurnOn;
  std::function<asio::awaitable<void>()> openSystemSettings;
  std::function<asio::awaitable<void>()> waitForTheSwitch;
  std::function<asio::awaitable<void>(bool openAtLogin)> done;

  // The operations of `setup`, which they keep alive.
  static SetupFlow of(std::shared_ptr<Setup> setup);
};

}  // namespace kavori
