#pragma once

// Header-only: for the tests of libraries that link Passkeys.

#include <string>
#include <vector>

#include "Passkeys/PasskeyRegistrationAPI.hpp"
#include "platform/Bytes.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/ScriptedAnswers.hpp"

namespace kavori::testing {

// The server's side of Orbadge passkey registration as the test scripts it.
// Unscripted, challenge N (from 1) is the base64url of "challenge-N", and a
// credential is recorded as asked: passkey "passkey-N" with the request's
// credential id and relying party and the user handle "user-<Orbadge id>".
// Calls are recorded when they arrive, before a held call waits.
class ScriptedPasskeyRegistrationAPI final : public PasskeyRegistrationAPI {
 public:
  struct ChallengeRequest {
    std::string deviceId;
    std::string orbadgeId;
    std::string rpId;
    bool operator==(const ChallengeRequest&) const = default;
  };

  ScriptedPasskeyRegistrationAPI() = default;
  ScriptedPasskeyRegistrationAPI(const ScriptedPasskeyRegistrationAPI&) = delete;
  ScriptedPasskeyRegistrationAPI& operator=(const ScriptedPasskeyRegistrationAPI&) = delete;

  static std::string defaultChallenge(std::size_t n) {
    return base64URLEncodeBytes(bytesOf("challenge-" + std::to_string(n)), false);
  }

  asio::awaitable<std::string> requestPasskeyChallenge(std::string deviceId, std::string orbadgeId,
                                                       std::string rpId) override {
    ChallengeRequest call{std::move(deviceId), std::move(orbadgeId), std::move(rpId)};
    challengeRequests.push_back(call);
    if (journal) journal->push_back("challenge " + call.orbadgeId + " " + call.rpId);
    co_await challengeCalls.pass();
    co_return challenges.answer(call);
  }

  asio::awaitable<Passkey> createPasskeyCredential(
      CreatePasskeyCredentialRequest request) override {
    createRequests.push_back(request);
    if (journal) journal->push_back("create " + request.orbadgeId + " " + request.rpId);
    co_await createCalls.pass();
    co_return credentials.answer(request);
  }

  ScriptedAnswers<std::string, ChallengeRequest> challenges{
      [this](const ChallengeRequest&) { return defaultChallenge(challengeRequests.size()); }};
  ScriptedAnswers<Passkey, CreatePasskeyCredentialRequest> credentials{
      [this](const CreatePasskeyCredentialRequest& request) {
        return Passkey("passkey-" + std::to_string(createRequests.size()),
                       request.material.credentialId, request.rpId, "user-" + request.orbadgeId);
      }};

  std::vector<ChallengeRequest> challengeRequests;
  std::vector<CreatePasskeyCredentialRequest> createRequests;
  HeldCalls challengeCalls;
  HeldCalls createCalls;
  // When set, every call adds a line as it arrives.
  std::vector<std::string>* journal = nullptr;
};

}  // namespace kavori::testing
