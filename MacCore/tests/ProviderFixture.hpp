#pragma once

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "MacCore/MenuBarApp.hpp"
#include "MacCore/PasskeyAssertionLock.hpp"
#include "MacCore/PasskeyProvider.hpp"
#include "MacCore/StoredSession.hpp"
#include "Passkeys/AppGroupUserDefaultsPasskeyIdentityStore.hpp"
#include "Passkeys/DeviceKeyStore.hpp"
#include "Passkeys/PasskeyIdentityStore.hpp"
#include "device-lock/LocalAuthenticator.hpp"
#include "platform/Async.hpp"
#include "platform/UserDefaults.hpp"
#include "testing/Async.hpp"
#include "testing/FixedDeviceLock.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/InMemoryDeviceKeyStore.hpp"
#include "testing/RecordingDiagnostics.hpp"
#include "testing/TempDir.hpp"

namespace kavori {

// What the doubles below were asked, in order, across all of them.
using Journal = std::vector<std::string>;

// The stored session as the extension reads it: a thumbprint the test sets
// (or a failure), a last renewal, and renewals that are only recorded.
class ScriptedStoredSession final : public StoredSession {
 public:
  explicit ScriptedStoredSession(Journal& journal) : journal_(journal) {}

  asio::awaitable<std::optional<std::string>> thumbprint() override {
    ++thumbprintReads;
    co_await thumbprintCalls.pass();
    if (failure) std::rethrow_exception(failure);
    co_return held;
  }
  asio::awaitable<std::optional<Date>> lastRenewal() override {
    co_await renewalCalls.pass();
    co_return renewedAt;
  }
  asio::awaitable<void> renew(std::string ifSessionIs) override {
    journal_.push_back("renew " + ifSessionIs);
    co_return;
  }

  std::optional<std::string> held = "session-S";
  std::exception_ptr failure;
  // Long enough ago that every signed answer renews.
  std::optional<Date> renewedAt = Date{600000000};
  int thumbprintReads = 0;
  testing::HeldCalls thumbprintCalls;
  testing::HeldCalls renewalCalls;

 private:
  Journal& journal_;
};

// The app group's real row store, its reads held when the test says so.
class HeldRows final : public PasskeyIdentityStore {
 public:
  explicit HeldRows(std::shared_ptr<PasskeyIdentityStore> rows) : rows_(std::move(rows)) {}

  asio::awaitable<PasskeyRows> read() override {
    ++reads;
    co_await calls.pass();
    co_return co_await rows_->read();
  }
  asio::awaitable<void> replaceAll(PasskeyRows rows) override {
    co_await rows_->replaceAll(std::move(rows));
  }

  int reads = 0;
  testing::HeldCalls calls;

 private:
  std::shared_ptr<PasskeyIdentityStore> rows_;
};

// Keys in memory whose lookups and signatures can be held, and whose
// signing can fail as a refused confirmation does. `atSigning` runs while
// the person confirms, before the signature is made.
class HeldKeyStore final : public DeviceKeyStore {
 public:
  asio::awaitable<bool> hasKey(std::string_view credentialId) override {
    co_await lookups.pass();
    co_return co_await keys.hasKey(credentialId);
  }
  asio::awaitable<Bytes> createKey(std::string_view credentialId) override {
    return keys.createKey(credentialId);
  }
  asio::awaitable<std::unique_ptr<DeviceKeySigner>> signer(std::string_view credentialId) override {
    std::unique_ptr<DeviceKeySigner> inner = co_await keys.signer(credentialId);
    co_return std::make_unique<Signer>(*this, std::move(inner));
  }
  asio::awaitable<void> deleteKey(std::string_view credentialId) override {
    return keys.deleteKey(credentialId);
  }
  asio::awaitable<void> deleteEveryKey() override { return keys.deleteEveryKey(); }

  testing::InMemoryDeviceKeyStore keys;
  testing::HeldCalls lookups;
  testing::HeldCalls signings;
  std::exception_ptr signFailure;
  std::function<void()> atSigning;
  int signatures = 0;

 private:
  class Signer final : public DeviceKeySigner {
   public:
    Signer(HeldKeyStore& store, std::unique_ptr<DeviceKeySigner> inner)
        : store_(store), inner_(std::move(inner)) {}
    Bytes exportCOSEPublicKey() const override { return inner_->exportCOSEPublicKey(); }
    asio::awaitable<Bytes> sign(ByteView data, std::string_view relyingParty) const override {
      co_await store_.signings.pass();
      if (store_.atSigning) store_.atSigning();
      if (store_.signFailure) std::rethrow_exception(store_.signFailure);
      ++store_.signatures;
      co_return co_await inner_->sign(data, relyingParty);
    }

   private:
    HeldKeyStore& store_;
    std::unique_ptr<DeviceKeySigner> inner_;
  };
};

// The containing app: posts and openings are journalled; opening to set up
// can be held and can fail.
class ScriptedApp final : public MenuBarApp {
 public:
  explicit ScriptedApp(Journal& journal) : journal_(journal) {}

  void assertionAnswered() override { journal_.push_back("answered"); }
  asio::awaitable<bool> openInBackground() override {
    journal_.push_back("open in background");
    co_return opens;
  }
  asio::awaitable<bool> openToSetUp() override {
    journal_.push_back("open to set up");
    co_await openings.pass();
    co_return opens;
  }

  bool opens = true;
  testing::HeldCalls openings;

 private:
  Journal& journal_;
};

inline const std::string rp = "login.example.com";

inline Bytes credentialBytes(std::uint8_t fill) {
  return Bytes(32, fill);
}
inline std::string credentialOf(std::uint8_t fill) {
  return base64URLEncode(credentialBytes(fill));
}
inline Bytes handleBytes(std::uint8_t fill) {
  return bytesOf("user-" + std::to_string(fill));
}

// A row of `organization` with credential `fill` for the relying party.
inline PasskeyRow rowOf(std::uint8_t fill, std::string organization = "Acme",
                        std::optional<std::string> jobTitle = std::nullopt,
                        std::optional<std::string> email = std::nullopt) {
  return PasskeyRow{.orbadgeId = "orbadge-" + std::to_string(fill),
                    .credentialId = credentialOf(fill),
                    .userHandle = base64URLEncode(handleBytes(fill)),
                    .rpId = rp,
                    .organizationName = std::move(organization),
                    .holderName = "Ada Lovelace",
                    .jobTitle = std::move(jobTitle),
                    .email = std::move(email)};
}

inline const Bytes clientDataHash = [] {
  Bytes hash;
  for (std::uint8_t i = 0; i < 32; ++i) hash.push_back(static_cast<std::uint8_t>(0xA0 + i));
  return hash;
}();

inline PasskeyAssertionRequest anyOf(std::vector<Bytes> allowed = {}) {
  return PasskeyAssertionRequest{rp, clientDataHash,
                                 PasskeyAssertionRequest::AnyOf{std::move(allowed)}};
}
inline PasskeyAssertionRequest picked(std::optional<std::string> recordIdentifier,
                                      Bytes credentialId, Bytes userHandle) {
  return PasskeyAssertionRequest{
      rp, clientDataHash,
      PasskeyAssertionRequest::Picked{std::move(recordIdentifier), std::move(credentialId),
                                      std::move(userHandle)}};
}

inline std::string describe(const PasskeyAssertionAnswer& answer) {
  if (answer.is<PasskeyAssertionAnswer::Signed>()) return "signed";
  if (const auto* none = answer.as<PasskeyAssertionAnswer::NoPasskey>()) {
    return "noPasskey " + none->rpId;
  }
  if (answer.is<PasskeyAssertionAnswer::NoSession>()) return "noSession";
  if (answer.is<PasskeyAssertionAnswer::Cancelled>()) return "cancelled";
  return "failed";
}

inline std::string describe(const DeviceFact& fact) {
  if (const auto* lock = std::get_if<DeviceFact::DeviceLockMissing>(&fact.value)) {
    return "deviceLockMissing " + std::string(rawValue(lock->at));
  }
  if (const auto* notAllowed = std::get_if<DeviceFact::PasskeysNotAllowed>(&fact.value)) {
    return "passkeysNotAllowed " + std::to_string(notAllowed->allowed) + " " +
           std::to_string(notAllowed->recorded);
  }
  if (const auto* renewal = std::get_if<DeviceFact::ProviderRenewal>(&fact.value)) {
    return "providerRenewal" + (renewal->failure ? " " + renewal->failure->name() : "");
  }
  return "another fact";
}

// The provider over doubles of everything it reaches, with the real row
// store on in-memory app-group defaults and keys in memory (credentials 1 to
// 3 have keys). One rig per scenario.
struct ProviderRig {
  ProviderRig() {
    for (std::uint8_t fill = 1; fill <= 3; ++fill) run(keys->createKey(credentialOf(fill)));
  }

  template <class T>
  T run(asio::awaitable<T> operation) {
    return testing::runAsync(io, std::move(operation));
  }
  // Runs the core until `done` holds (work on the pool may take a moment).
  void runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    io.restart();
    while (!done()) {
      io.run_one_for(std::chrono::milliseconds(2));
      io.restart();
      if (std::chrono::steady_clock::now() > deadline) {
        FAIL() << "the core never got there";
        return;
      }
    }
  }

  // The rows the app wrote for the session `session`.
  void store(std::vector<PasskeyRow> written, std::optional<std::string> session = "session-S") {
    run(appGroupRows->replaceAll(PasskeyRows{std::move(session), std::move(written)}));
  }
  // The same, written at once from inside a running answer.
  void storeNow(std::vector<PasskeyRow> written, std::optional<std::string> session = "session-S") {
    defaults->set(AppGroupUserDefaultsPasskeyIdentityStore::key,
                  AppGroupUserDefaultsPasskeyIdentityStore::encoded(
                      PasskeyRows{std::move(session), std::move(written)}));
  }
  void noteRejected(const std::string& thumbprint) {
    defaults->set("rejected-session", thumbprint);
  }

  PasskeyProvider makeProvider() {
    return PasskeyProvider(
        session, rows, keys, authenticator, app, RejectedSessionNote(defaults),
        ProviderStartNote(defaults), diagnostics, [this] { return flush(); },
        [] { return Date{700000000}; }, io.get_executor(), random);
  }

  std::vector<std::string> outcomes() const { return testing::describe(diagnostics->outcomes()); }
  std::vector<std::string> facts() const {
    std::vector<std::string> texts;
    for (const DeviceFact& fact : diagnostics->facts()) texts.push_back(describe(fact));
    return texts;
  }

  asio::awaitable<void> flush() {
    journal.push_back("send");
    co_await sends.pass();
    if (sendFailure) std::rethrow_exception(sendFailure);
  }

  asio::io_context io;
  WorkerPool workers{1};
  Journal journal;
  std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
  std::shared_ptr<AppGroupUserDefaultsPasskeyIdentityStore> appGroupRows =
      std::make_shared<AppGroupUserDefaultsPasskeyIdentityStore>(defaults, workers);
  std::shared_ptr<HeldRows> rows = std::make_shared<HeldRows>(appGroupRows);
  std::shared_ptr<HeldKeyStore> keys = std::make_shared<HeldKeyStore>();
  std::shared_ptr<ScriptedStoredSession> session = std::make_shared<ScriptedStoredSession>(journal);
  std::shared_ptr<testing::FixedDeviceLock> authenticator =
      std::make_shared<testing::FixedDeviceLock>();
  std::shared_ptr<ScriptedApp> app = std::make_shared<ScriptedApp>(journal);
  std::shared_ptr<testing::RecordingDiagnostics> diagnostics =
      std::make_shared<testing::RecordingDiagnostics>();
  std::shared_ptr<testing::FixedRandom> random = std::make_shared<testing::FixedRandom>();
  testing::HeldCalls sends;
  std::exception_ptr sendFailure;
};

}  // namespace kavori
