#pragma once

// Header-only: for the tests of libraries that link Passkeys.

#include <string>
#include <vector>

#include "Passkeys/PersonalPasskeyAPI.hpp"
#include "platform/Bytes.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/ScriptedAnswers.hpp"

namespace kavori::testing {

// The server's side of the personal passkey as the test scripts it.
// Unscripted, challenge N (from 1) is the base64url of "personal-challenge-N",
// and the passkey is recorded as asked, with the user handle "person".
// Calls are recorded when they arrive, before a held call waits.
class ScriptedPersonalPasskeyAPI final : public PersonalPasskeyAPI {
 public:
  ScriptedPersonalPasskeyAPI() = default;
  ScriptedPersonalPasskeyAPI(const ScriptedPersonalPasskeyAPI&) = delete;
  ScriptedPersonalPasskeyAPI& operator=(const ScriptedPersonalPasskeyAPI&) = delete;

  static std::string defaultChallenge(std::size_t n) {
    return base64URLEncodeBytes(bytesOf("personal-challenge-" + std::to_string(n)), false);
  }

  asio::awaitable<std::string> requestPersonalPasskeyChallenge(std::string deviceId) override {
    challengeRequests.push_back(deviceId);
    if (journal) journal->push_back("personal challenge " + deviceId);
    co_await challengeCalls.pass();
    co_return challenges.answer(deviceId);
  }

  asio::awaitable<RegisteredPersonalPasskey> registerPersonalPasskey(
      RegisterPersonalPasskeyRequest request) override {
    registerRequests.push_back(request);
    if (journal) journal->push_back("personal register " + request.deviceId);
    co_await registerCalls.pass();
    co_return passkeys.answer(request);
  }

  ScriptedAnswers<std::string, std::string> challenges{
      [this](const std::string&) { return defaultChallenge(challengeRequests.size()); }};
  ScriptedAnswers<RegisteredPersonalPasskey, RegisterPersonalPasskeyRequest> passkeys{
      [](const RegisterPersonalPasskeyRequest& request) {
        return RegisteredPersonalPasskey{request.material.credentialId, "person"};
      }};

  // The device ids asked for, in order.
  std::vector<std::string> challengeRequests;
  std::vector<RegisterPersonalPasskeyRequest> registerRequests;
  HeldCalls challengeCalls;
  HeldCalls registerCalls;
  // When set, every call adds a line as it arrives.
  std::vector<std::string>* journal = nullptr;
};

}  // namespace kavori::testing
