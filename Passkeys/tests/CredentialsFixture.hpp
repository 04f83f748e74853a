/*
 * Supplies the doubles that the credential tests steer: a key store answering from a set and a
 * failure map, a script of session answers, and a fixture joining in-memory rows to a
 * keychain-backed key store. Tests fill the public fields, build a DevicePasskeyCredentials over
 * them, then read back the recorded questions and counts. The session function holds a plain
 * pointer to its SessionScript, so later changes to the script are still seen, and the script must
 * outlive the credentials.
 */
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/NoDiagnostics.hpp"
#include "DeviceKeyFixture.hpp"
#include "Passkeys/DeviceKeySignerResolverError.hpp"
#include "Passkeys/DevicePasskeyCredentials.hpp"
#include "Passkeys/PasskeyIdentityStore.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/InMemoryPasskeyRows.hpp"

namespace kavori::testing {

// Keys by credential id, present or not, and questions that fail.
class ScriptedKeyStore final : public DeviceKeyStore {
 public:
  asio::awaitable<bool> hasKey(std::string_view credentialId) override {
    asked.emplace_back(credentialId);
    const auto failure = failures.find(std::string(credentialId));
    // A scripted failure wins over presence, and the id is recorded first, so a question that
    // fails still counts in asked.
    if (failure != failures.end()) std::rethrow_exception(failure->second);
    co_return present.count(std::string(credentialId)) > 0;
  }
  asio::awaitable<Bytes> createKey(std::string_view) override { co_return Bytes{}; }
  asio::awaitable<std::unique_ptr<DeviceKeySigner>> signer(std::string_view) override {
    throw DeviceKeySignerResolverError::noKeyForCredential();
    // Never reached, but it makes this a coroutine, so the error is thrown when the result is
    // awaited and not at the call.
    co_return nullptr;
  }
  asio::awaitable<void> deleteKey(std::string_view) override { co_return; }
  asio::awaitable<void> deleteEveryKey() override { co_return; }

  std::set<std::string> present;
  std::map<std::string, std::exception_ptr> failures;
  std::vector<std::string> asked;
};

inline const std::string sessionS = "session-S-thumbprint";
inline const std::string sessionT = "session-T-thumbprint";

// Credential ids: base64url of 32 bytes of one value.
inline std::string credentialOf(std::uint8_t fill) {
  return base64URLEncode(Bytes(32, fill));
}

inline PasskeyRow rowOf(std::string orbadgeId, std::string rpId, std::string credentialId) {
  return PasskeyRow{.orbadgeId = std::move(orbadgeId),
                    .credentialId = std::move(credentialId),
                    .userHandle = base64URLEncode(bytesOf("user-handle")),
                    .rpId = std::move(rpId),
                    .organizationName = "Acme",
                    .holderName = "Ada Lovelace"};
}

// The session as the credentials read it: each read takes the next scripted
// answer (a thumbprint, none, or a failure), the last one staying.
class SessionScript {
 public:
  struct Answer {
    std::optional<std::string> session;
    std::exception_ptr failure;
  };

  void hold(std::optional<std::string> session) {
    answers_ = {Answer{std::move(session), nullptr}};
  }
  // After hold(S) and then({T, nullptr}), the first read gives S and each later one gives T.
  void then(Answer answer) { answers_.push_back(std::move(answer)); }
  void failWith(std::exception_ptr failure) { answers_ = {Answer{std::nullopt, failure}}; }
  int reads() const { return reads_; }

  DevicePasskeyCredentials::CurrentSession function() {
    return [this]() -> asio::awaitable<std::optional<std::string>> {
      ++reads_;
      // A copy, because pop_front destroys the element that front refers to. The last answer is
      // never popped, so the deque never runs empty.
      const Answer answer = answers_.front();
      if (answers_.size() > 1) answers_.pop_front();
      if (answer.failure) std::rethrow_exception(answer.failure);
      co_return answer.session;
    };
  }

 private:
  std::deque<Answer> answers_{Answer{}};
  int reads_ = 0;
};

// A real Secure Enclave key for credentialOf(1) in a real keychain, the rows
// in memory, session S held.
class FencedCredentialsFixture : public DeviceKeyFixture {
 public:
  FencedCredentialsFixture() {
    // The base fixture's io and the keyStore member are already built when this body runs.
    cose = run(keyStore->createKey(credentialOf(1)));
    session.hold(sessionS);
  }

  DevicePasskeyCredentials credentials() {
    return DevicePasskeyCredentials::onAMac(rows, keyStore, std::make_shared<NoDiagnostics>(),
                                            session.function());
  }

  std::shared_ptr<SecureEnclaveDeviceKeyStore> keyStore =
      std::make_shared<SecureEnclaveDeviceKeyStore>(makeStore());
  std::shared_ptr<InMemoryPasskeyRows> rows = std::make_shared<InMemoryPasskeyRows>();
  SessionScript session;
  // The public key createKey gave.
  Bytes cose;
};

}  // namespace kavori::testing
