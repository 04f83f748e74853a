#pragma once

// Header-only: for the tests of libraries that link MacCore.

#include <exception>

#include "MacCore/PasskeyProviderSwitch.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/ScriptedAnswers.hpp"

namespace kavori::testing {

// The provider's switch as the test scripts it. Unscripted, the switch reads
// `on`, a request to turn it on is answered `granted` (and then turns it on),
// and the settings open unless `openFailure` is set.
class ScriptedPasskeyProviderSwitch final : public PasskeyProviderSwitch {
 public:
  asio::awaitable<bool> isOn() override {
    ++isOnAsked;
    co_await isOnCalls.pass();
    co_return isOnAnswers.answer();
  }
  asio::awaitable<bool> askToTurnOn() override {
    ++turnOnAsked;
    co_await turnOnCalls.pass();
    const bool answer = turnOnAnswers.answer();
    if (answer) on = true;
    co_return answer;
  }
  asio::awaitable<void> openSettings() override {
    ++settingsOpened;
    if (openFailure) std::rethrow_exception(openFailure);
    co_return;
  }

  bool on = false;
  bool granted = false;
  std::exception_ptr openFailure;
  ScriptedAnswers<bool> isOnAnswers{[this] { return on; }};
  ScriptedAnswers<bool> turnOnAnswers{[this] { return granted; }};

  int isOnAsked = 0;
  int turnOnAsked = 0;
  int settingsOpened = 0;
  HeldCalls isOnCalls;
  HeldCalls turnOnCalls;
};

}  // namespace kavori::testing
