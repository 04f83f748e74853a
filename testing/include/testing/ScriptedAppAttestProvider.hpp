#pragma once

// Header-only: for the tests of libraries that link Passkeys.

#include <string>
#include <vector>

#include "Passkeys/AppAttestProvider.hpp"
#include "platform/Bytes.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/ScriptedAnswers.hpp"

namespace kavori::testing {

// App Attest as the test scripts it. Unscripted, key N (from 1) is the
// standard base64 of "app-attest-key-N" and its attestation object the bytes
// "attestation of " followed by the key identifier.
class ScriptedAppAttestProvider final : public AppAttestProvider {
 public:
  struct Attestation {
    std::string keyId;
    Bytes clientDataHash;
    bool operator==(const Attestation&) const = default;
  };

  ScriptedAppAttestProvider() = default;
  ScriptedAppAttestProvider(const ScriptedAppAttestProvider&) = delete;
  ScriptedAppAttestProvider& operator=(const ScriptedAppAttestProvider&) = delete;

  static std::string defaultKeyId(int n) {
    return base64Encode(bytesOf("app-attest-key-" + std::to_string(n)));
  }

  asio::awaitable<std::string> generateKey() override {
    ++generatedKeys;
    co_await keyCalls.pass();
    co_return keys.answer();
  }

  asio::awaitable<Bytes> attestKey(std::string keyId, Bytes clientDataHash) override {
    Attestation call{std::move(keyId), std::move(clientDataHash)};
    attestCalls.push_back(call);
    co_await attestationCalls.pass();
    co_return attestations.answer(call);
  }

  ScriptedAnswers<std::string> keys{[this] { return defaultKeyId(generatedKeys); }};
  ScriptedAnswers<Bytes, Attestation> attestations{
      [](const Attestation& call) { return bytesOf("attestation of " + call.keyId); }};

  int generatedKeys = 0;
  std::vector<Attestation> attestCalls;
  HeldCalls keyCalls;
  HeldCalls attestationCalls;
};

}  // namespace kavori::testing
