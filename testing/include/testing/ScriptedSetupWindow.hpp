#pragma once

// Header-only: for the tests of libraries that link MacCore.

#include "MacCore/SetupWindow.hpp"
#include "testing/HeldCalls.hpp"

namespace kavori::testing {

// The setup window as the test drives it: an opening waits while `calls`
// holds it, then makes the window visible; every opening is counted, and so
// is each one that found the window visible already (a bringing forward).
class ScriptedSetupWindow final : public SetupWindow {
 public:
  bool isVisible() const override { return visible; }
  asio::awaitable<void> open() override {
    ++openings;
    if (visible) ++broughtForward;
    co_await calls.pass();
    visible = true;
  }

  bool visible = false;
  int openings = 0;
  int broughtForward = 0;
  HeldCalls calls;
};

}  // namespace kavori::testing
