#pragma once

// The Mac core's session, sign-in, passes and setup on one core executor and
// a manual clock, with the real professional-passkey facade over doubles that
// answer on that executor: nothing waits on another thread, so every test
// decides exactly what happens at each wait.

#include <asio/io_context.hpp>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceDoubles.hpp"
#include "MacCore/AppSession.hpp"
#include "MacCore/AuthServer.hpp"
#include "MacCore/CatchUp.hpp"
#include "MacCore/MacAttestation.hpp"
#include "MacCore/ProfessionalPasskeys.hpp"
#include "MacCore/RejectedSessionNote.hpp"
#include "MacCore/SessionRenewals.hpp"
#include "MacCore/SignInRefusal.hpp"
#include "Passkeys/PasskeyIdentityStore.hpp"
#include "auth/SessionOwner.hpp"
#include "platform/UserDefaults.hpp"
#include "testing/AnnouncingSessionOwner.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/FixedDeviceLock.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/InMemoryDeviceKeyStore.hpp"
#include "testing/InMemoryPasskeyRows.hpp"
#include "testing/InMemorySetupMemory.hpp"
#include "testing/ManualClock.hpp"
#include "testing/RecordingDiagnostics.hpp"
#include "testing/RecordingSystemCredentialIdentityStore.hpp"
#include "testing/ScriptedAnswers.hpp"
#include "testing/ScriptedAppAttestProvider.hpp"
#include "testing/ScriptedPasskeyRegistrationAPI.hpp"
#include "testing/ScriptedPersonClient.hpp"

namespace kavori::testing {

// What the doubles were asked, in order, across all of them.
using Journal = std::vector<std::string>;

// The token endpoint as the sign-in sees it, scripted. Unscripted, challenge
// N is the bytes of "challenge-N" and a grant gives a session over the key
// it was asked for.
class ScriptedAuthServer final : public AuthServer {
 public:
  explicit ScriptedAuthServer(Journal* journal) : journal_(journal) {}

  asio::awaitable<Bytes> signInChallenge(SessionKey boundTo) override {
    challengeThumbprints.push_back(boundTo.thumbprint());
    journal_->push_back("challenge");
    co_await challengeCalls.pass();
    co_return challenges.answer(challengeThumbprints.size());
  }
  asio::awaitable<Session> signIn(SignInAssertion assertion, SessionKey sessionKey) override {
    grants.push_back(assertion);
    grantThumbprints.push_back(sessionKey.thumbprint());
    journal_->push_back("grant");
    co_await grantCalls.pass();
    co_return sessions.answer(sessionKey);
  }

  ScriptedAnswers<Bytes, std::size_t> challenges{
      [](std::size_t n) { return bytesOf("challenge-" + std::to_string(n)); }};
  ScriptedAnswers<Session, SessionKey> sessions{[](const SessionKey& key) {
    return Session("access", "refresh", Date{1e9}, "subject", key, Date{0});
  }};
  std::vector<std::string> challengeThumbprints;
  std::vector<std::string> grantThumbprints;
  std::vector<SignInAssertion> grants;
  HeldCalls challengeCalls;
  HeldCalls grantCalls;

 private:
  Journal* journal_;
};

inline constexpr const char* relyingParty = "login.example";

inline Orbadge orbadge(const std::string& id) {
  return Orbadge(id,
                 Organization("org-" + id, "Org " + id, std::nullopt, std::nullopt, std::nullopt),
                 id + "@example.com", "Engineer");
}

inline Person ada() {
  return Person("person-1", "Ada", "Lovelace", "Ada Lovelace", std::nullopt,
                {orbadge("A"), orbadge("B")}, {});
}

// This device's listing, wanting a passkey at the relying party for each of
// `orbadges`, none of them made yet.
inline PasskeyListing wanting(const std::vector<std::string>& orbadges) {
  PasskeyListing::Slots wanted;
  for (const auto& id : orbadges) wanted.insert(PasskeySlot(id, relyingParty));
  return PasskeyListing("device-A", {}, std::move(wanted));
}

inline SignInAssertion phoneAssertion() {
  return {bytesOf("credential"), bytesOf("{\"type\":\"webauthn.get\"}"), Bytes(37, 0x1D),
          bytesOf("signature")};
}

// The facade and the app session over one session owner, and the catch-up
// passes over them. Public throughout: the cases of a table reach into it.
class AppCoreTest : public ::testing::Test {
 public:
  AppCoreTest() {
    deviceIds->id = "device-A";
    // Unscripted, the person wants nothing new: a pass that runs finishes.
    people->personAndListings.setFallback([](const std::string&) {
      return PersonAndListing{ada(), wanting({})};
    });
  }
  // The owner's stream ends, so a watch still reading it ends too.
  ~AppCoreTest() override {
    sessions->finishEvents();
    drain();
  }

  template <class T>
  T run(asio::awaitable<T> awaitable) {
    return runAsync(io, std::move(awaitable));
  }
  // Starts `body` as a task of its own on the core executor.
  template <class Body>
  auto start(Body body) {
    using T = typename std::invoke_result_t<Body&>::value_type;
    return Task<T>::spawn(io.get_executor(), std::move(body));
  }
  void drain() { testing::drain(io); }

  // Signs a session in as setup's sign-in would: through the lane, begun and
  // the credential set opened.
  std::shared_ptr<BegunSession> signIn() {
    const SessionKey key = SessionKey::mint(false);
    AppSession* const app = appSession.get();
    auto begin = [app, key] {
      return app->begin(Session("access", "refresh", Date{1e9}, "subject", key, Date{0}));
    };
    AppSession::Begun begun = run(appSession->inLane(std::move(begin)));
    drain();
    return std::get<std::shared_ptr<BegunSession>>(begun);
  }
  std::string heldThumbprint() const { return sessions->held->thumbprint(); }

  std::vector<DeviceFact> sessionEndFacts() const {
    std::vector<DeviceFact> facts;
    for (const auto& fact : diagnostics->facts()) {
      if (std::holds_alternative<DeviceFact::SessionEnded>(fact.value)) facts.push_back(fact);
    }
    return facts;
  }

  asio::io_context io;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(io);
  Journal journal;
  std::shared_ptr<AnnouncingSessionOwner> sessions =
      std::make_shared<AnnouncingSessionOwner>(&journal);
  std::shared_ptr<ScriptedPasskeyRegistrationAPI> server =
      std::make_shared<ScriptedPasskeyRegistrationAPI>();
  std::shared_ptr<ScriptedPersonClient> people = std::make_shared<ScriptedPersonClient>();
  std::shared_ptr<ScriptedAppAttestProvider> appAttest =
      std::make_shared<ScriptedAppAttestProvider>();
  std::shared_ptr<InMemoryDeviceKeyStore> keys = std::make_shared<InMemoryDeviceKeyStore>();
  std::shared_ptr<InMemoryPasskeyRows> rows = std::make_shared<InMemoryPasskeyRows>();
  std::shared_ptr<RecordingSystemCredentialIdentityStore> systemList =
      std::make_shared<RecordingSystemCredentialIdentityStore>();
  std::shared_ptr<InMemoryDeviceIdStore> deviceIds = std::make_shared<InMemoryDeviceIdStore>();
  std::shared_ptr<ScriptedDeviceClient> devices = std::make_shared<ScriptedDeviceClient>();
  std::shared_ptr<RecordingDiagnostics> diagnostics = std::make_shared<RecordingDiagnostics>();
  std::shared_ptr<FixedRandom> random = std::make_shared<FixedRandom>();
  std::shared_ptr<InMemorySetupMemory> memory = std::make_shared<InMemorySetupMemory>();
  std::shared_ptr<InMemoryUserDefaults> appGroup = std::make_shared<InMemoryUserDefaults>();
  std::shared_ptr<InMemoryUserDefaults> appDefaults = std::make_shared<InMemoryUserDefaults>();
  RejectedSessionNote rejectedNote{appGroup};
  // The device lock setup asks for; the passes have one of their own.
  std::shared_ptr<FixedDeviceLock> deviceLock = std::make_shared<FixedDeviceLock>();
  // The writer logs what it refuses and skips.
  ScopedLogCapture logs;

  std::shared_ptr<ProfessionalPasskeys> passkeys = std::make_shared<ProfessionalPasskeys>(
      server, people, appAttest, MacAttestation::withoutAppAttestService(), keys, rows, systemList,
      sessions, deviceIds, std::make_shared<FixedDeviceLock>(), std::nullopt, diagnostics,
      io.get_executor(), random);
  std::shared_ptr<AppSession> appSession = std::make_shared<AppSession>(
      sessions, passkeys, memory, rejectedNote, diagnostics, io.get_executor());
  std::shared_ptr<CatchUp> catchUp =
      std::make_shared<CatchUp>(passkeys, appSession, sessions, devices, deviceIds, appDefaults,
                                clock, Calendar("UTC"), io.get_executor());
};

}  // namespace kavori::testing
