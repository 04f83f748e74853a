#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include <vector>

#include "Kavori/SetupFlow.hpp"
#include "platform/Async.hpp"
#include "platform/Observed.hpp"
#include "testing/ManualClock.hpp"

namespace kavori::testing {

// A setup flow for the setup view's tests, on virtual time: the screen is
// the test's to set, and each operation counts its calls, its ends and its
// cancellations. The sign-in shows the working screen and takes
// `continueTakes`; the turn-on request waits until cancelled; the wait for
// the switch reads it every `pause` until cancelled; "Done" takes
// `doneTakes`.
struct FakeSetupFlow {
  explicit FakeSetupFlow(asio::io_context& io) : clock(io) {}

  ManualClock clock;
  Observed<SetupScreen> screen{SetupScreen::start(SetupScreen::StartStatus::idle)};
  TimeInterval continueTakes = 10;
  TimeInterval doneTakes = 1;
  TimeInterval pause = 1;

  int continues = 0;
  int continuesEnded = 0;
  int backs = 0;
  int turnOns = 0;
  int turnOnsCancelled = 0;
  int retries = 0;
  int settingsOpened = 0;
  int waits = 0;
  int waitsCancelled = 0;
  int switchReads = 0;
  std::vector<bool> dones;
  int donesEnded = 0;

  // Ends what still runs once the view has gone (its bound work is
  // cancelled; the actions it started go on to their ends).
  void finish() { clock.advance(1e6); }

  SetupFlow flow() {
    return SetupFlow{
        .screen = [this] { return screen.get(); },
        .continueSetup = [this]() -> asio::awaitable<void> {
          ++continues;
          screen.set(SetupScreen::start(SetupScreen::StartStatus::working));
          co_await clock.sleep(continueTakes);
          ++continuesEnded;
        },
        .backToStart = [this] { ++backs; },
        .turnOn = [this]() -> asio::awaitable<void> {
          ++turnOns;
          try {
            co_await clock.sleep(1e9);
          } catch (const CancellationError&) {
            ++turnOnsCancelled;
          }
        },
        .retryTurnOn = [this]() -> asio::awaitable<void> {
          ++retries;
          co_return;
        },
        .openSystemSettings = [this]() -> asio::awaitable<void> {
          ++settingsOpened;
          screen.set(SetupScreen::turnOnInSystemSettings(true));
          co_return;
        },
        .waitForTheSwitch = [this]() -> asio::awaitable<void> {
          ++waits;
          try {
            for (;;) {
              co_await clock.sleep(pause);
              ++switchReads;
            }
          } catch (const CancellationError&) {
            ++waitsCancelled;
          }
        },
        .done = [this](bool openAtLogin) -> asio::awaitable<void> {
          dones.push_back(openAtLogin);
          co_await clock.sleep(doneTakes);
          ++donesEnded;
        },
    };
  }
};

}  // namespace kavori::testing
