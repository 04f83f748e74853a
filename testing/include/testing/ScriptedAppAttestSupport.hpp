#pragma once

// Header-only: for the tests of libraries that link MacCore.

#include "MacCore/AppAttestSupport.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/ScriptedAnswers.hpp"

namespace kavori::testing {

// Whether App Attest is supported, as the test scripts it: the queued
// answers in turn, then `supported`.
class ScriptedAppAttestSupport final : public AppAttestSupport {
 public:
  asio::awaitable<bool> isSupported() override {
    ++asked;
    co_await calls.pass();
    co_return answers.answer();
  }

  bool supported = true;
  ScriptedAnswers<bool> answers{[this] { return supported; }};
  int asked = 0;
  HeldCalls calls;
};

}  // namespace kavori::testing
