#pragma once

// Header-only: for the tests of libraries that link MacCore.

#include <optional>
#include <stdexcept>
#include <vector>

#include "MacCore/PasskeySheet.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/ScriptedAnswers.hpp"

namespace kavori::testing {

// The system passkey sheet as the test scripts it: each sign-in answers the
// next scripted assertion, nothing (the person dismissed the sheet) or a
// failure. Unscripted, a sign-in fails, so a test that forgets the script
// sees no assertion it did not mean. Challenges are recorded on arrival.
class ScriptedPasskeySheet final : public PasskeySheet {
 public:
  ScriptedPasskeySheet() = default;
  ScriptedPasskeySheet(const ScriptedPasskeySheet&) = delete;
  ScriptedPasskeySheet& operator=(const ScriptedPasskeySheet&) = delete;

  asio::awaitable<std::optional<SignInAssertion>> signIn(Bytes challenge) override {
    challenges.push_back(challenge);
    co_await calls.pass();
    co_return answers.answer(challenge);
  }

  ScriptedAnswers<std::optional<SignInAssertion>, Bytes> answers{
      [](const Bytes&) -> std::optional<SignInAssertion> {
        throw std::logic_error("no passkey sheet answer scripted");
      }};
  // The challenge of every sheet shown, in order.
  std::vector<Bytes> challenges;
  HeldCalls calls;
};

}  // namespace kavori::testing
