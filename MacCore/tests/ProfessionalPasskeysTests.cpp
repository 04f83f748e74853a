/*
 * Exercises ProfessionalPasskeys as a whole: a pass fetches the person and the listing for this
 * device, records the profile, and registers the wanted passkeys with keys, rows and the system's
 * list. The fixture supplies scripted doubles for the server, the keychain and the session, and
 * one io_context on which everything but the row storage runs. Tests hold a call open to look at
 * or change the state in the middle of a pass, then release it. The credential set must be open
 * before a pass can run, and a reset closes it again.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeviceDoubles.hpp"
#include "MacCore/ProfessionalPasskeys.hpp"
#include "Passkeys/AppGroupUserDefaultsPasskeyIdentityStore.hpp"
#include "Passkeys/PasskeyRegistrationError.hpp"
#include "platform/Observation.hpp"
#include "platform/UserDefaults.hpp"
#include "testing/AnnouncingSessionOwner.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/FixedDeviceLock.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/InMemoryDeviceKeyStore.hpp"
#include "testing/RecordingDiagnostics.hpp"
#include "testing/RecordingSystemCredentialIdentityStore.hpp"
#include "testing/ScriptedAppAttestProvider.hpp"
#include "testing/ScriptedPasskeyRegistrationAPI.hpp"
#include "testing/ScriptedPersonClient.hpp"

namespace kavori {
namespace {

using namespace kavori::testing;
using Outcome = PasskeyPassOutcome;

constexpr const char* rp = "login.example";

// The organization is named after the id, so Orbadge "A" belongs to "Org A"; the expected rows
// further down are built on that.
Orbadge orbadge(const std::string& id, std::string jobTitle, std::optional<std::string> email) {
  return Orbadge(id,
                 Organization("org-" + id, "Org " + id, std::nullopt, std::nullopt, std::nullopt),
                 std::move(email), std::move(jobTitle));
}

// Three Orbadges: one with a job title, one with only an e-mail, one with
// neither.
Person ada() {
  return Person("person-1", "Ada", "Lovelace", "Ada Lovelace", std::nullopt,
                {orbadge("A", "Engineer", "a@example.com"), orbadge("B", "", "b@example.com"),
                 orbadge("C", "", std::nullopt)},
                {});
}

// This device is wanted for the slots `wanted`, none of them registered yet.
PasskeyListing wanting(const std::vector<std::string>& orbadges) {
  PasskeyListing::Slots wanted;
  for (const auto& id : orbadges) wanted.insert(PasskeySlot(id, rp));
  return PasskeyListing("device-A", {}, std::move(wanted));
}

// Public throughout: the cases of a table reach into it.
class ProfessionalPasskeysTest : public ::testing::Test {
 public:
  ProfessionalPasskeysTest() {
    sessions->held = SessionKey::mint(false);
    deviceIds->id = "device-A";
    // Answers every fetch for which no failure is queued. The person has three Orbadges but only A
    // and B are wanted, so an ordinary pass makes two create requests, two keys and two listed
    // identities.
    people->personAndListings.setFallback([](const std::string&) {
      return PersonAndListing{ada(), wanting({"A", "B"})};
    });
  }

  std::unique_ptr<ProfessionalPasskeys> make(MacAttestation attestation) {
    return std::make_unique<ProfessionalPasskeys>(
        server, people, appAttest, attestation, keys, rows, systemList, sessions, deviceIds,
        authenticator, environmentLabel, diagnostics, io.get_executor(), random);
  }
  // Built on first use, so a test can arrange the doubles beforehand, and built anew after
  // `facade_.reset()`. The set is opened only at that moment: later calls return the same object
  // and leave a closed set closed.
  ProfessionalPasskeys& facade() {
    if (!facade_) {
      facade_ = make(MacAttestation::appAttest());
      facade_->credentialSet().open();
    }
    return *facade_;
  }
  Outcome pass() { return runAsync(io, facade().pass()); }
  // Starts a pass without waiting for it. Nothing moves until the test drives `io`, which gives it
  // the chance to step in halfway.
  Task<Outcome> startPass() {
    return Task<Outcome>::spawn(io.get_executor(), [this] { return facade().pass(); });
  }
  // Needs a held session whose key has a thumbprint, and reads the one held now, not the one of an
  // earlier pass.
  std::string thumbprint() const { return sessions->held->thumbprint(); }
  // Runs the core until `done` holds: the rows are read and written on a
  // worker thread, so what is ready is not all there is.
  void runUntil(const std::function<bool()>& done) {
    // A limit on the wait, so a condition that never comes true ends in a failed check and not in
    // a hanging test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      // An io_context that has run out of work is stopped and would return at once from then on.
      // Restarting it lets the next call wait for what the worker thread posts.
      io.restart();
      io.run_one_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done());
  }

  // Refused by the server for this device's attestation (or not, by type
  // and code), once.
  void refuseOnce(PasskeyRegistrationError refusal) { server->credentials.queueFailure(refusal); }

  asio::io_context io;
  WorkerPool workers{1};
  std::shared_ptr<ScriptedPasskeyRegistrationAPI> server =
      std::make_shared<ScriptedPasskeyRegistrationAPI>();
  std::shared_ptr<ScriptedPersonClient> people = std::make_shared<ScriptedPersonClient>();
  std::shared_ptr<ScriptedAppAttestProvider> appAttest =
      std::make_shared<ScriptedAppAttestProvider>();
  std::shared_ptr<InMemoryDeviceKeyStore> keys = std::make_shared<InMemoryDeviceKeyStore>();
  std::shared_ptr<InMemoryUserDefaults> appGroup = std::make_shared<InMemoryUserDefaults>();
  std::shared_ptr<AppGroupUserDefaultsPasskeyIdentityStore> rows =
      std::make_shared<AppGroupUserDefaultsPasskeyIdentityStore>(appGroup, workers);
  std::shared_ptr<RecordingSystemCredentialIdentityStore> systemList =
      std::make_shared<RecordingSystemCredentialIdentityStore>();
  std::shared_ptr<AnnouncingSessionOwner> sessions = std::make_shared<AnnouncingSessionOwner>();
  std::shared_ptr<InMemoryDeviceIdStore> deviceIds = std::make_shared<InMemoryDeviceIdStore>();
  std::shared_ptr<LocalAuthenticator> authenticator = std::make_shared<FixedDeviceLock>();
  // Appears in the rows in brackets after the organization, as in "Org A (Staging)".
  std::optional<std::string> environmentLabel = "Staging";
  std::shared_ptr<RecordingDiagnostics> diagnostics = std::make_shared<RecordingDiagnostics>();
  std::shared_ptr<FixedRandom> random = std::make_shared<FixedRandom>();
  // The writer logs every refused slot.
  ScopedLogCapture logs;

  // Declared last and therefore destroyed first, while the executor and the doubles it was given
  // still exist.
  std::unique_ptr<ProfessionalPasskeys> facade_;
};

TEST_F(ProfessionalPasskeysTest, APassRegistersTheMissingPasskeysAndRemembersThePerson) {
  EXPECT_EQ(pass(), Outcome::finished);

  EXPECT_EQ(people->personAndListingCalls, (std::vector<std::string>{"device-A"}));
  EXPECT_EQ(server->createRequests.size(), 2u);
  EXPECT_EQ(keys->keys.size(), 2u);
  ASSERT_FALSE(systemList->requests.empty()) << "the rows are listed with the system";
  EXPECT_EQ(systemList->listed.size(), 2u);

  // The profile is stored with the thumbprint of the session it was fetched for, which is what
  // later decides whether it still applies.
  EXPECT_EQ(facade().profile(),
            (ProfessionalPasskeys::Profile{thumbprint(), {"Ada Lovelace", "AL"}}));
  EXPECT_EQ(facade().person(), std::nullopt) << "set only while the pass runs";
  EXPECT_EQ(facade().progress(), std::nullopt);
  EXPECT_TRUE(facade().registering().empty());
}

TEST_F(ProfessionalPasskeysTest, EveryWayOfNotRunning) {
  struct Case {
    const char* name;
    // Set up before the pass starts.
    std::function<void(ProfessionalPasskeysTest&)> before;
    // Done while the person and listing are being fetched.
    std::function<void(ProfessionalPasskeysTest&, Task<Outcome>&)> duringFetch;
    // Whether the server was asked for the person.
    bool fetched;
    // Whether the pass got as far as recording the person.
    bool profiled;
  };
  const auto nothing = [](ProfessionalPasskeysTest&) {};
  // Ordered by how far the pass gets: stopped before the fetch, failed in it, overtaken while it
  // was open, and stopped after the person was recorded. The two flags mark these stages, from
  // false and false, through true and false, to true and true in the last case.
  const Case cases[] = {
      {"no session", [](ProfessionalPasskeysTest& t) { t.sessions->held.reset(); }, nullptr, false,
       false},
      {"session store unreadable",
       [](ProfessionalPasskeysTest& t) {
         t.sessions->readFailure = std::make_exception_ptr(SessionReadFailure());
       },
       nullptr, false, false},
      {"key without a thumbprint",
       [](ProfessionalPasskeysTest& t) {
         t.sessions->held = SessionKey(SessionKey::Backing::software(Bytes(32, 0)));
       },
       nullptr, false, false},
      {"no device identifier", [](ProfessionalPasskeysTest& t) { t.deviceIds->id.reset(); },
       nullptr, false, false},
      {"device identifier unreadable",
       [](ProfessionalPasskeysTest& t) {
         t.deviceIds->readFailure = std::make_exception_ptr(std::runtime_error("keychain"));
       },
       nullptr, false, false},
      {"fetch failed",
       [](ProfessionalPasskeysTest& t) {
         // Queued for one call and used up by this case, so the fetches of the following cases
         // succeed again.
         t.people->personAndListings.queueFailure(URLError(URLError::notConnectedToInternet));
       },
       nullptr, true, false},
      {"signed out and signed in again meanwhile", nothing,
       [](ProfessionalPasskeysTest& t, Task<Outcome>&) {
         // A session is held again, but with a new key. The pass has to compare it with the one it
         // started under; checking merely that some session exists would let it go on.
         t.sessions->held = SessionKey::mint(false);
       },
       true, false},
      {"signed out meanwhile", nothing,
       [](ProfessionalPasskeysTest& t, Task<Outcome>&) { t.sessions->held.reset(); }, true, false},
      {"session unreadable meanwhile", nothing,
       [](ProfessionalPasskeysTest& t, Task<Outcome>&) {
         t.sessions->readFailure = std::make_exception_ptr(SessionReadFailure());
       },
       true, false},
      {"passkeys reset meanwhile", nothing,
       [](ProfessionalPasskeysTest& t, Task<Outcome>&) { runAsync(t.io, t.facade().reset()); },
       true, false},
      {"cancelled meanwhile", nothing,
       [](ProfessionalPasskeysTest&, Task<Outcome>& task) { task.cancel(); }, true, false},
      // The set gives no report: it is closed.
      {"credential set closed",
       [](ProfessionalPasskeysTest& t) { t.facade().credentialSet().close(); }, nullptr, true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfessionalPasskeysTest& t = *this;
    // A new facade has no profile, so a profile found at the end of a case was recorded in that
    // case. It also drops a set that was closed or reset by an earlier one.
    facade_.reset();
    sessions->held = SessionKey::mint(false);
    sessions->readFailure = nullptr;
    deviceIds->id = "device-A";
    deviceIds->readFailure = nullptr;
    people->personAndListingCalls.clear();
    server->createRequests.clear();
    // Comes after the defaults are restored, since it would otherwise be undone by them.
    c.before(t);

    // Assigned for every case, so that a hold does not carry over to a case without a hook.
    people->personAndListingHeld.hold = c.duringFetch != nullptr;
    Task<Outcome> task = startPass();
    // Runs what is ready. With a hold this brings the pass exactly to the open fetch; the count of
    // one waiting call confirms it before the hook changes anything.
    drain(io);
    if (c.duringFetch) {
      ASSERT_EQ(people->personAndListingHeld.waiting(), 1u);
      c.duringFetch(t, task);
      people->personAndListingHeld.releaseAll();
    }
    EXPECT_EQ(runAsync(io, task.value()), Outcome::notRun);

    EXPECT_EQ(!people->personAndListingCalls.empty(), c.fetched);
    EXPECT_TRUE(server->createRequests.empty()) << "nothing registered";
    EXPECT_EQ(facade().person(), std::nullopt);
    // A closed set still leaves a profile behind: the person is recorded before the set is asked
    // to register, and that is not taken back.
    EXPECT_EQ(facade().profile().has_value(), c.profiled) << "the profile stays as it was";
  }
}

TEST_F(ProfessionalPasskeysTest, OnlyTheUnverifiedDeviceRefusalLowersSecurity) {
  using E = PasskeyRegistrationError;
  struct Case {
    PasskeyRegistrationError refusal;
    Outcome outcome;
  };
  // The type and the code must both match, with the exact case of their letters.
  // "UNVERIFIED_DEVICE" under another type, or the right type with another code or none, is an
  // ordinary refusal and the pass finishes.
  const Case cases[] = {
      {E::refused("AttestationValidationError", "UNVERIFIED_DEVICE"), Outcome::securityLowered},
      // The field is not looked at.
      {E::refused("AttestationValidationError", "UNVERIFIED_DEVICE", "attestation"),
       Outcome::securityLowered},
      {E::refused("AttestationValidationError", "EXPIRED_CERTIFICATE"), Outcome::finished},
      {E::refused("AttestationValidationError"), Outcome::finished},
      {E::refused("MalformedInputError", "UNVERIFIED_DEVICE"), Outcome::finished},
      {E::refused("attestationValidationError", "UNVERIFIED_DEVICE"), Outcome::finished},
      {E::refused("AttestationValidationError", "unverified_device"), Outcome::finished},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal.description());
    // The facade is kept from row to row, so the keys and the stored rows are removed to have both
    // slots registered anew.
    keys->keys.clear();
    appGroup->remove(AppGroupUserDefaultsPasskeyIdentityStore::key);
    refuseOnce(c.refusal);
    // Requests add up over the whole table, so the check below works with the difference. Two
    // slots give two requests; the first is refused and loses its key, the second succeeds, and
    // one key remains.
    const std::size_t created = server->createRequests.size();
    EXPECT_EQ(pass(), c.outcome);
    EXPECT_EQ(server->createRequests.size(), created + 2) << "the other slot registers";
    EXPECT_EQ(keys->keys.size(), 1u) << "the refused key is deleted";
  }
}

TEST_F(ProfessionalPasskeysTest, APlanThatChangesNothingFinishes) {
  people->personAndListings.setFallback([](const std::string&) {
    return PersonAndListing{ada(), wanting({})};
  });
  EXPECT_EQ(pass(), Outcome::finished);
  // Nothing is wanted, so not even a challenge is requested from the server.
  EXPECT_TRUE(server->challengeRequests.empty());
}

TEST_F(ProfessionalPasskeysTest, WhileAPassRegistersItShowsProgressAndRowsInThePersonsOrder) {
  people->personAndListings.setFallback([](const std::string&) {
    return PersonAndListing{ada(), wanting({"C", "A", "B"})};
  });
  // Keeps every create call open, so the state during registration can be examined at rest.
  server->createCalls.hold = true;
  Task<Outcome> running = startPass();
  // All three calls are waiting at the same time, which also shows that the slots are registered
  // side by side and not one after another.
  runUntil([this] { return server->createCalls.waiting() == 3; });

  EXPECT_EQ(facade().person(), ada());
  EXPECT_EQ(facade().progress(), (PasskeyProgress{0, 3}));
  // The listing names C, A, B, but the rows follow the person's own order. The second line is the
  // job title, or the e-mail where there is none, or empty: "Engineer" for A, the address for B,
  // nothing for C.
  const std::vector<OrbadgeRow> registering{
      {"A", "Org A (Staging)", "Engineer", OrbadgeRow::Passkey::registering},
      {"B", "Org B (Staging)", "b@example.com", OrbadgeRow::Passkey::registering},
      {"C", "Org C (Staging)", "", OrbadgeRow::Passkey::registering},
  };
  EXPECT_EQ(facade().registering(), registering);

  // One Orbadge's slot is registered: its row is ready, and it counts.
  server->createCalls.releaseOne();
  // Releasing the call is not yet the end of the slot, as its row is still written on the worker
  // thread. The change in progress is the sign that the slot is done.
  runUntil([this] { return facade().progress() != PasskeyProgress{0, 3}; });
  const std::vector<OrbadgeRow> rowsNow = facade().registering();
  ASSERT_EQ(rowsNow.size(), 3u);
  int ready = 0;
  // The order in which the three calls arrive is not fixed, so the test counts the ready rows and
  // does not say which Orbadge it must be.
  for (const auto& row : rowsNow) ready += row.passkey == OrbadgeRow::Passkey::ready;
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(facade().progress(), (PasskeyProgress{1, 3}));

  // Lifted before the release, so that no later call could be held and keep the pass from
  // finishing.
  server->createCalls.hold = false;
  server->createCalls.releaseAll();
  EXPECT_EQ(runAsync(io, running.value()), Outcome::finished);
  EXPECT_EQ(facade().progress(), std::nullopt);
  EXPECT_TRUE(facade().registering().empty());
}

TEST_F(ProfessionalPasskeysTest, TheLinkedPersonIsTheProfileOfTheSessionHeldNow) {
  EXPECT_EQ(facade().linkedPerson(SessionRead::held(thumbprint())), std::nullopt)
      << "no profile yet";
  pass();
  const ProfessionalPasskeys::Name adaLovelace{"Ada Lovelace", "AL"};
  struct Case {
    const char* name;
    SessionRead read;
    std::optional<ProfessionalPasskeys::Name> linked;
  };
  // A name is given only when the session is readable and its thumbprint equals that of the
  // profile. The other reads yield nothing even though the profile itself is still there.
  const Case cases[] = {
      {"the profile's session", SessionRead::held(thumbprint()), adaLovelace},
      {"another session", SessionRead::held("another-thumbprint"), std::nullopt},
      {"no session", SessionRead::absent(), std::nullopt},
      {"unreadable", SessionRead::unreadable(), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(facade().linkedPerson(c.read), c.linked) << c.name;
  }

  // A person without a name is linked to nobody.
  people->personAndListings.setFallback([](const std::string&) {
    return PersonAndListing{Person("person-1", "", "", "", std::nullopt, {}, {}), wanting({})};
  });
  // The same session as before, so the thumbprint still matches; the empty result comes from the
  // empty name in the newly recorded profile.
  pass();
  EXPECT_EQ(facade().linkedPerson(SessionRead::held(thumbprint())), std::nullopt);
}

TEST_F(ProfessionalPasskeysTest, AResetForgetsTheProfileClosesAndClearsTheSet) {
  pass();
  ASSERT_TRUE(facade().profile());
  ASSERT_FALSE(keys->keys.empty());

  bool heard = false;
  // The first function is run to note which observed values it reads, and the second is called
  // when one of them changes. The notice therefore arrives only if linkedPerson reads the profile
  // in a way that can be observed.
  withObservationTracking([&] { return facade().linkedPerson(SessionRead::held(thumbprint())); },
                          [&] { heard = true; });
  // Taken just before the reset, so the check depends on the increase and not on how often the set
  // was closed before.
  const std::int64_t closes = facade().closes();
  runAsync(io, facade().reset());

  EXPECT_TRUE(heard) << "the menu hears that the person is gone";
  EXPECT_EQ(facade().profile(), std::nullopt);
  EXPECT_EQ(facade().closes(), closes + 1);
  EXPECT_TRUE(keys->keys.empty());
  EXPECT_TRUE(systemList->listed.empty());
  // facade() opens the set only when it builds the object, so this pass meets the set that the
  // reset closed.
  EXPECT_EQ(pass(), Outcome::notRun) << "closed until the next session opens it";
}

TEST_F(ProfessionalPasskeysTest, TheMintingFollowsTheAttestationAndAnUnattestedMacSaysSoOnce) {
  // Counts the facts of this kind among all recorded ones and checks the reason of each on the
  // way, so a wrong reason fails even where the count is right.
  const auto unattestedFacts = [this] {
    int count = 0;
    for (const DeviceFact& fact : diagnostics->facts()) {
      if (const auto* unattested = std::get_if<DeviceFact::PasskeysUnattested>(&fact.value)) {
        EXPECT_EQ(rawValue(unattested->reason), "macos_below_27");
        ++count;
      }
    }
    return count;
  };

  // 27 is the first version that attests and 26 the last that does not, so the pair covers both
  // sides of the limit. Facades from make() are not open yet, unlike the one from facade().
  const auto attested = make(MacAttestation::on(27));
  EXPECT_EQ(unattestedFacts(), 0);
  attested->credentialSet().open();
  EXPECT_EQ(runAsync(io, attested->pass()), Outcome::finished);
  ASSERT_EQ(server->createRequests.size(), 2u);
  EXPECT_TRUE(server->createRequests[0].material.attestation);
  // One App Attest key for each of the two slots.
  EXPECT_EQ(appAttest->generatedKeys, 2);

  // Both facades use the same doubles. Without this the second would find the passkeys of the
  // first, and the requests expected at index 2 and 3 would not be made.
  keys->keys.clear();
  appGroup->remove(AppGroupUserDefaultsPasskeyIdentityStore::key);
  const auto unattested = make(MacAttestation::on(26));
  // The fact is already there before any pass: it is reported when the facade is built.
  EXPECT_EQ(unattestedFacts(), 1);
  unattested->credentialSet().open();
  EXPECT_EQ(runAsync(io, unattested->pass()), Outcome::finished);
  ASSERT_EQ(server->createRequests.size(), 4u);
  EXPECT_EQ(server->createRequests[2].material.attestation, std::nullopt);
  EXPECT_EQ(appAttest->generatedKeys, 2) << "App Attest is not asked";
  EXPECT_EQ(unattestedFacts(), 1) << "reported once, at the start";
}

}  // namespace
}  // namespace kavori
