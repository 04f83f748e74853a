/*
 * Drives PasskeyCredentialSet::Writer through a SyncRig of scripted collaborators and checks what
 * a pass leaves behind: stored rows, the system list, deleted keys, challenge requests and log
 * messages. A test usually builds a person, a listing and earlier rows, turns them into a
 * PasskeyRegistrationPlan and hands the plan, person and listing to carryOut, whose boolean result
 * tells whether the pass was finished. Listing scripts, queued failures and session answers have
 * to be on the rig before the pass runs, because the pass meets them as it goes. The ordering
 * cases also call inRegistrationOrder directly, and the last test covers refill, which works from
 * the stored rows without a plan.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AppFoundation/FailureCase.hpp"
#include "Passkeys/PasskeyCredentialSetError.hpp"
#include "Passkeys/PasskeyIdentityStoreError.hpp"
#include "Passkeys/PasskeyRegistrationError.hpp"
#include "SyncFixture.hpp"
#include "platform/DCError.hpp"

namespace kavori {
namespace {

using testing::deviceA;
using testing::orbadge;
using testing::passkeyOf;
using testing::personWith;
using testing::sessionS;
using testing::sessionT;
using testing::slot;
using testing::slotsOf;
using testing::SyncRig;

using SlotRows = std::vector<std::pair<std::string, std::string>>;

// A failure of the network or the server as a whole.
class ServerDown final : public Error, public SystemicFailure {
 public:
  // Answering true is what makes the writer give up on the remaining slots; an ordinary refusal
  // skips only its own slot and the loop goes on.
  bool isSystemicFailure() const override { return true; }
};

// The outcomes the writer reports, "A x registered" or "A x skipped <name>",
// in the order they arrive.
struct Outcomes {
  // The handler captures this, so the Outcomes object must outlive the pass and must not be moved
  // while it runs. The tests read seen only after rig.run has returned.
  PasskeyCredentialSet::Writer::SlotOutcomeHandler handler() {
    return [this](const PasskeySlot& s, const SlotOutcome& outcome) {
      // The error is asked for only when the slot was not registered. A refusal of (A x) reads "A
      // x skipped PasskeyRegistrationError.RevokedError".
      seen.push_back(s.orbadgeId() + " " + s.rpId() +
                     (outcome.isRegistered() ? " registered"
                                             : " skipped " + FailureCase(outcome.error()).name()));
    };
  }
  std::vector<std::string> seen;
};

// Makes a plan from rows given by value, which need not be stored in the rig. The session is a
// separate argument from the one inside record, so a test can plan under sessionS with rows that
// belong to sessionT.
PasskeyRegistrationPlan planOf(const Person& person, const PasskeyRows& record,
                               std::optional<std::string> session, const PasskeyListing& listing) {
  std::vector<std::string> listed;
  for (const Orbadge& o : person.orbadges()) listed.push_back(o.id());
  return PasskeyRegistrationPlan(listed, record, std::move(session), {}, listing);
}

// Compares the redacted text: the failure's name stays readable while its private detail shows as
// "<private>", so the expectations pin down the name and not the wording of the detail.
std::vector<std::string> messages(const testing::CaptureLogSink& sink,
                                  const std::string& category) {
  std::vector<std::string> out;
  for (const auto& record : sink.records(category)) out.push_back(record.redacted());
  return out;
}

// Lists requests in the order the server received them, which shows both the slots that were tried
// and their sequence. A slot counts even when its challenge is refused, since the request is
// recorded all the same.
std::vector<std::string> challenged(const SyncRig& rig) {
  std::vector<std::string> out;
  for (const auto& request : rig.server->challengeRequests) {
    out.push_back(request.orbadgeId + " " + request.rpId);
  }
  return out;
}

TEST(CredentialSetWriterTest, NothingToRegisterRewritesTheRowsWithoutTheServerOrTheLock) {
  SyncRig rig;
  // The label is added in parentheses to the organization name, in the rows as well as in the
  // system list: "Acme" becomes "Acme (staging)".
  rig.environmentLabel = "staging";
  const std::string c1 = rig.heldCredential(1), c2 = rig.heldCredential(2),
                    c3 = rig.heldCredential(3), c4 = rig.heldCredential(4),
                    c5 = rig.heldCredential(5);
  const Person person = personWith({orbadge("A", "Acme"), orbadge("B"), orbadge("D")});
  // The arguments are the device, the passkeys it has by slot, and the wanted slots. Both wanted
  // slots have a passkey whose key is held, which is why nothing is left to register.
  const PasskeyListing listing(deviceA,
                               {{slot("A", "x"), passkeyOf(slot("A", "x"), c1)},
                                {slot("B", "y"), passkeyOf(slot("B", "y"), c2)}},
                               {slot("A", "x"), slot("B", "y")});
  // (C z): an Orbadge the person no longer holds; (B w): no longer wanted;
  // (D v): an Orbadge without wanted slots, whose row stays.
  const PasskeyRows record{sessionS,
                           {testing::rowOf("A", "x", c1), testing::rowOf("C", "z", c3),
                            testing::rowOf("B", "w", c4), testing::rowOf("D", "v", c5)}};
  const PasskeyRegistrationPlan plan = planOf(person, record, sessionS, listing);
  // An assertion that ends the test, because the checks for an unused server and lock would mean
  // nothing if the plan still had a slot to register.
  ASSERT_TRUE(plan.toRegister.empty());

  Outcomes outcomes;
  auto writer = rig.writer();
  EXPECT_TRUE(rig.run(writer.carryOut(plan, person, listing, outcomes.handler())));

  EXPECT_TRUE(rig.people->devicePasskeysCalls.empty());
  EXPECT_EQ(rig.authenticator->asks, 0);
  EXPECT_TRUE(outcomes.seen.empty());
  EXPECT_EQ(rig.rows->rows.session, sessionS);
  // (B y) had no row before, so its row is made from the listed passkey. (D v) is carried over
  // from the old rows, and c3 and c4 are gone.
  EXPECT_EQ(slotsOf(rig.rows->rows.credentials), (SlotRows{{"A x", c1}, {"B y", c2}, {"D v", c5}}));
  EXPECT_EQ(rig.rows->rows.credentials.front().organizationName, "Acme (staging)");
  ASSERT_EQ(rig.systemList->listed.size(), 3u);
  EXPECT_EQ(rig.systemList->listed.front(),
            (SystemCredentialIdentity{"x", "Acme (staging), Engineer", c1, "user-A", "A"}));
  // c3 and c4 lost their rows without another credential taking over their slots. Only replacement
  // within a slot leads to the deletion of a key.
  EXPECT_TRUE(rig.keys->deleted.empty()) << "pruned credentials keep their keys";
}

TEST(CredentialSetWriterTest, TheSystemListHoldsOnlyTheRowsThatCanSign) {
  SyncRig rig;
  testing::ScopedLogCapture capture;
  const std::string c1 = rig.heldCredential(1);
  // (D v): an Orbadge without wanted slots keeps its row, whose key is gone.
  const std::string gone = testing::credentialOf(5);
  const Person person = personWith({orbadge("A"), orbadge("D")});
  const PasskeyListing listing(deviceA, {{slot("A", "x"), passkeyOf(slot("A", "x"), c1)}},
                               {slot("A", "x")});
  const PasskeyRows record{sessionS,
                           {testing::rowOf("A", "x", c1), testing::rowOf("D", "v", gone)}};

  auto writer = rig.writer();
  Outcomes outcomes;
  EXPECT_TRUE(rig.run(writer.carryOut(planOf(person, record, sessionS, listing), person, listing,
                                      outcomes.handler())));
  // The two lists differ on purpose: the stored rows keep (D v), while the system list leaves it
  // out because it could not answer a sign-in without its key.
  EXPECT_EQ(slotsOf(rig.rows->rows.credentials), (SlotRows{{"A x", c1}, {"D v", gone}}));
  ASSERT_EQ(rig.systemList->listed.size(), 1u);
  EXPECT_EQ(rig.systemList->listed[0].credentialId, c1);
}

TEST(CredentialSetWriterTest, ASlotWithARowIsLookedUpAgainBeforeItIsRegistered) {
  SyncRig rig;
  const std::string old = rig.heldCredential(1), fresh = rig.heldCredential(2);
  const Person person = personWith({orbadge("A")});
  // Both slots are wanted and neither has a listed passkey, so the plan registers both. Only (A x)
  // also has a row, and that row is the reason for a second look at the server.
  const PasskeyListing listing(deviceA, {}, {slot("A", "x"), slot("A", "y")});
  // A pass registered (A x) on the server and never heard its answer.
  const PasskeyRows record{sessionS, {testing::rowOf("A", "x", old)}};
  // The answer to the writer's own fetch. It names the same device and the same wanted slots as
  // the first listing, as it must for the pass to go on, but now has a passkey for (A x) whose key
  // is held.
  rig.people->listingScripts.push_back(
      {{PasskeyListing(deviceA, {{slot("A", "x"), passkeyOf(slot("A", "x"), fresh)}},
                       {slot("A", "x"), slot("A", "y")})},
       nullptr});

  Outcomes outcomes;
  auto writer = rig.writer();
  EXPECT_TRUE(rig.run(writer.carryOut(planOf(person, record, sessionS, listing), person, listing,
                                      outcomes.handler())));

  EXPECT_EQ(rig.people->devicePasskeysCalls, std::vector<std::string>{deviceA});
  EXPECT_EQ(challenged(rig), std::vector<std::string>{"A y"}) << "(A x) is not registered again";
  // A slot settled by the fresh listing is reported as registered too, although no challenge was
  // asked for it. The caller hears one outcome for each slot the plan set out to register.
  EXPECT_EQ(outcomes.seen, (std::vector<std::string>{"A x registered", "A y registered"}));
  const SlotRows written = slotsOf(rig.rows->rows.credentials);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], (std::pair<std::string, std::string>{"A x", fresh}));
  EXPECT_EQ(written[1].first, "A y");
  // The row of (A x) moves from old to fresh, so the key of old has no further use and is deleted.
  EXPECT_EQ(rig.keys->deleted, std::vector<std::string>{old}) << "the replaced key goes";
}

TEST(CredentialSetWriterTest, AListedPasskeyWhoseKeyIsGoneIsRegisteredAgainAndNeverAdopted) {
  struct Case {
    std::string name;
    // The rows before the pass; "held" stands for a credential whose key is
    // held, "lost" for the listed one whose key is gone.
    SlotRows rows;
    // The listing the plan is made from, and the one a relisting gives.
    SlotRows listed;
    std::optional<SlotRows> relisted;
    bool serverRefuses = false;
    std::vector<std::string> outcomes;
    // The rows written: slot and whether the credential is a new one.
    std::vector<std::pair<std::string, bool>> written;
  };
  const std::vector<Case> cases = {
      {.name = "set up again after a sign-out: the server kept the device and its passkey",
       .listed = {{"A x", "lost"}},
       .outcomes = {"A x registered"},
       .written = {{"A x", true}}},
      {.name = "registering it again fails: no row names the credential without a key",
       .listed = {{"A x", "lost"}},
       .serverRefuses = true,
       .outcomes = {"A x skipped PasskeyRegistrationError.RevokedError"}},
      {.name = "a slot with a row, relisted with a passkey whose key is gone",
       .rows = {{"A x", "held"}},
       .listed = {},
       .relisted = SlotRows{{"A x", "lost"}},
       .outcomes = {"A x registered"},
       .written = {{"A x", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    testing::ScopedLogCapture capture;
    const std::string held = rig.heldCredential(1);
    const std::string lost = testing::credentialOf(2);
    // Every word other than "held" maps to the lost credential, so a misspelt word in a case would
    // silently count as lost.
    const auto idOf = [&](const std::string& which) { return which == "held" ? held : lost; };
    const auto listingOf = [&](const SlotRows& passkeys) {
      PasskeyListing::Passkeys listed;
      for (const auto& [text, which] : passkeys) {
        // Splits "A x" into "A" and "x" by fixed positions, which works only while the Orbadge id
        // is a single character.
        const PasskeySlot s = slot(text.substr(0, 1), text.substr(2));
        listed.emplace(s, passkeyOf(s, idOf(which)));
      }
      return PasskeyListing(deviceA, std::move(listed), {slot("A", "x")});
    };
    for (const auto& [text, which] : c.rows) {
      rig.rows->rows.credentials.push_back(
          testing::rowOf(text.substr(0, 1), text.substr(2), idOf(which)));
    }
    // Without rows there is no recorded session either; with rows, they belong to sessionS.
    rig.rows->rows.session = c.rows.empty() ? std::nullopt : std::optional(sessionS);
    // Only the case with a row needs this script, because having a row for the slot is what sends
    // the writer back for a fresh listing.
    if (c.relisted) rig.people->listingScripts.push_back({{listingOf(*c.relisted)}, nullptr});
    if (c.serverRefuses) {
      rig.server->credentials.queueFailure(PasskeyRegistrationError::refused("RevokedError"));
    }
    const Person person = personWith({orbadge("A")});
    const PasskeyListing listing = listingOf(c.listed);

    // The plan and the writer see the listing alike.
    const PasskeyRegistrationPlan plan = rig.run(rig.credentials.registrationPlan({"A"}, listing));
    EXPECT_EQ(plan.toRegister, PasskeyRegistrationPlan::Slots{slot("A", "x")});
    EXPECT_TRUE(plan.adopt.empty());
    Outcomes outcomes;
    auto writer = rig.writer();
    EXPECT_TRUE(rig.run(writer.carryOut(plan, person, listing, outcomes.handler())));

    EXPECT_EQ(challenged(rig), std::vector<std::string>{"A x"});
    EXPECT_EQ(outcomes.seen, c.outcomes);
    std::vector<std::pair<std::string, bool>> written;
    for (const auto& [s, credential] : slotsOf(rig.rows->rows.credentials)) {
      // The lost credential must not reach a row, whether it came from the first listing or from
      // the fresh one.
      EXPECT_NE(credential, lost);
      // The identifier of a new credential is not known in advance, so the test notes whether it
      // differs from held. As lost is ruled out just above, true means a credential made during
      // this pass.
      written.emplace_back(s, credential != held);
    }
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(rig.systemList->listed.size(), c.written.size()) << "every row written can sign";
  }
}

TEST(CredentialSetWriterTest, AFreshListingThatDisagreesEndsThePassWithoutWriting) {
  struct Case {
    std::string name;
    testing::ScriptedPersonClient::ListingScript fresh;
    std::string logged;
  };
  const PasskeyListing::Slots wanted = {slot("A", "x")};
  // The plan rests on the first listing, so a fresh one for another device or with other wanted
  // slots makes it void. A failed fetch is logged under "listing" with its own domain and code,
  // here -1009 for a missing connection.
  const std::vector<Case> cases = {
      {"another device",
       {{PasskeyListing("device-B", {}, wanted)}, nullptr},
       "pass failed: PasskeyCredentialSetError.inconsistentListing: <private>"},
      {"other wanted slots",
       {{PasskeyListing(deviceA, {}, {slot("A", "x"), slot("A", "y")})}, nullptr},
       "pass failed: PasskeyCredentialSetError.inconsistentListing: <private>"},
      {"the fetch fails",
       {{}, std::make_exception_ptr(URLError(URLError::notConnectedToInternet))},
       "pass failed: PasskeyCredentialSetError.listing.NSURLErrorDomain.-1009: <private>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    testing::ScopedLogCapture capture;
    const Person person = personWith({orbadge("A")});
    const PasskeyListing listing(deviceA, {}, wanted);
    // The row for (A x) makes the writer fetch again before registering, and so brings the
    // scripted answer into play.
    const PasskeyRows record{sessionS, {testing::rowOf("A", "x", rig.heldCredential(1))}};
    rig.people->listingScripts.push_back(c.fresh);

    Outcomes outcomes;
    auto writer = rig.writer();
    EXPECT_FALSE(rig.run(writer.carryOut(planOf(person, record, sessionS, listing), person, listing,
                                         outcomes.handler())));

    EXPECT_EQ(messages(capture.sink(), "PasskeyCredentialSet.Writer"),
              std::vector<std::string>{c.logged});
    // The disagreement is found before the first challenge, so neither the server nor the two
    // lists have been touched and no slot has an outcome to report.
    EXPECT_TRUE(rig.server->challengeRequests.empty());
    EXPECT_EQ(rig.rows->replacements, 0);
    EXPECT_TRUE(rig.systemList->requests.empty());
    EXPECT_TRUE(outcomes.seen.empty());
  }
}

TEST(CredentialSetWriterTest, RegistrationOrder) {
  struct Case {
    std::string name;
    // The order counts when an id occurs twice. With o1 as "Zeta" and then "Alpha", the first name
    // holds and o1 comes after "Mid"; going by "Alpha" would put it first.
    std::vector<Orbadge> orbadges;
    std::vector<PasskeySlot> slots;
    std::vector<std::string> order;
  };
  // Names compare without regard to case and with digits read as numbers, so "Org 9" precedes "Org
  // 10". Ids break ties character by character instead, which puts o10 between o1 and o2. The
  // relying party decides last.
  const std::vector<Case> cases = {
      {"organization names, numbers by value",
       {orbadge("o1", "Org 10"), orbadge("o2", "Beta"), orbadge("o3", "Org 9")},
       {slot("o1", "a"), slot("o2", "a"), slot("o3", "a")},
       {"o2 a", "o3 a", "o1 a"}},
      {"case does not come first",
       {orbadge("o1", "beta"), orbadge("o2", "Alpha"), orbadge("o3", "Gamma")},
       {slot("o1", "a"), slot("o2", "a"), slot("o3", "a")},
       {"o2 a", "o1 a", "o3 a"}},
      {"the same name: by Orbadge id",
       {orbadge("o2", "Acme"), orbadge("o10", "Acme"), orbadge("o1", "Acme")},
       {slot("o2", "a"), slot("o10", "a"), slot("o1", "a")},
       {"o1 a", "o10 a", "o2 a"}},
      {"one Orbadge: by relying party",
       {orbadge("o1")},
       {slot("o1", "z.example"), slot("o1", "b.example"), slot("o1", "m.example")},
       {"o1 b.example", "o1 m.example", "o1 z.example"}},
      {"an Orbadge the person does not hold has the empty name",
       {orbadge("o1", "Acme")},
       {slot("o1", "a"), slot("gone", "a")},
       {"gone a", "o1 a"}},
      {"the first Orbadge of an id names it",
       {orbadge("o1", "Zeta"), orbadge("o1", "Alpha"), orbadge("o2", "Mid")},
       {slot("o1", "a"), slot("o2", "a")},
       {"o2 a", "o1 a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> order;
    for (const PasskeySlot& s :
         PasskeyCredentialSet::Writer::inRegistrationOrder(c.slots, personWith(c.orbadges))) {
      order.push_back(s.orbadgeId() + " " + s.rpId());
    }
    EXPECT_EQ(order, c.order);
  }

  // The order in which a pass asks for challenges.
  SyncRig rig;
  const Person person =
      personWith({orbadge("o1", "Org 10"), orbadge("o2", "Beta"), orbadge("o3", "Org 9")});
  const PasskeyListing listing(deviceA, {}, {slot("o1", "a"), slot("o2", "a"), slot("o3", "a")});
  Outcomes outcomes;
  auto writer = rig.writer();
  // Empty rows mean that no slot needs a second listing, so none is scripted and the challenges
  // follow directly from the plan.
  EXPECT_TRUE(rig.run(writer.carryOut(planOf(person, PasskeyRows::empty(), sessionS, listing),
                                      person, listing, outcomes.handler())));
  // The same names as in the first case, now seen from the server: Beta, Org 9, Org 10. The sorted
  // order is really the one in which the pass works.
  EXPECT_EQ(challenged(rig), (std::vector<std::string>{"o2 a", "o3 a", "o1 a"}));
}

TEST(CredentialSetWriterTest, AFailedSlotIsSkippedAndSomeFailuresStopTheLoop) {
  struct Case {
    std::string name;
    // Makes the first slot (A a) fail; the others succeed.
    std::function<void(SyncRig&)> failFirst;
    std::string failure;
    bool stops;
  };
  // The attestation retries a refused key once with a fresh one: then both
  // rounds fail for the first slot.
  const auto attestationFails = [](std::int64_t code) {
    return [code](SyncRig& rig) {
      // The counter is shared through a pointer because the callable may be copied when it is
      // stored; a plain captured int would then count separately in each copy.
      auto calls = std::make_shared<int>(0);
      const bool refused = code == DCError::invalidKey || code == DCError::invalidInput;
      rig.appAttest->attestations.setFallback(
          [calls, code,
           refused](const testing::ScriptedAppAttestProvider::Attestation& call) -> Bytes {
            // A refused key or input throws on calls 1 and 2, using up the retry. Any other code
            // throws on call 1 only, so that call 2, made for (B b), already succeeds.
            if (++*calls <= (refused ? 2 : 1)) throw DCError(code);
            return bytesOf("attestation of " + call.keyId);
          });
    };
  };
  const std::vector<Case> cases = {
      {"App Attest refuses the key", attestationFails(DCError::invalidKey), "DCError.3", true},
      {"App Attest refuses the input", attestationFails(DCError::invalidInput), "DCError.2", true},
      {"App Attest fails otherwise", attestationFails(DCError::serverUnavailable), "DCError.4",
       false},
      {"a systemic failure",
       [](SyncRig& rig) { rig.server->challenges.queueFailure(ServerDown()); }, "ServerDown", true},
      {"the server refuses the challenge",
       [](SyncRig& rig) {
         rig.server->challenges.queueFailure(PasskeyRegistrationError::refused("RevokedError"));
       },
       "PasskeyRegistrationError.RevokedError", false},
      {"the server refuses the credential",
       [](SyncRig& rig) {
         rig.server->credentials.queueFailure(PasskeyRegistrationError::refused("RevokedError"));
       },
       "PasskeyRegistrationError.RevokedError", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    testing::ScopedLogCapture capture;
    const Person person =
        personWith({orbadge("A", "Alpha"), orbadge("B", "Beta"), orbadge("C", "Gamma")});
    const PasskeyListing listing(deviceA, {}, {slot("A", "a"), slot("B", "b"), slot("C", "c")});
    c.failFirst(rig);

    Outcomes outcomes;
    auto writer = rig.writer();
    // The pass counts as finished even when a slot was skipped or the loop stopped early, and the
    // rows are still written for what was registered.
    EXPECT_TRUE(rig.run(writer.carryOut(planOf(person, PasskeyRows::empty(), sessionS, listing),
                                        person, listing, outcomes.handler())));

    // The failing slot itself has asked for its challenge in every case, so it appears even when
    // the loop stops there.
    const std::vector<std::string> tried =
        c.stops ? std::vector<std::string>{"A a"} : std::vector<std::string>{"A a", "B b", "C c"};
    EXPECT_EQ(challenged(rig), tried);
    std::vector<std::string> expected = {"A a skipped " + c.failure};
    std::vector<std::string> written;
    if (!c.stops) {
      expected.insert(expected.end(), {"B b registered", "C c registered"});
      written = {"B b", "C c"};
    }
    EXPECT_EQ(outcomes.seen, expected);
    std::vector<std::string> writtenSlots;
    for (const auto& [s, credential] : slotsOf(rig.rows->rows.credentials)) {
      writtenSlots.push_back(s);
    }
    EXPECT_EQ(writtenSlots, written) << "only registered slots get rows";
    // A loop that stops early logs just the slot that failed. The slots never reached get neither
    // a message nor an outcome.
    EXPECT_EQ(messages(capture.sink(), "PasskeyCredentialSet.Writer"),
              std::vector<std::string>{"createPasskey(A, a) failed, skipping slot: " + c.failure +
                                       ": <private>"});
    // One ceremony run per slot taken up: started, then ended.
    const std::vector<std::string> runs = testing::describe(rig.diagnostics->outcomes());
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "run started"), static_cast<long>(tried.size()));
    // The run of the failed slot starts but does not complete. That leaves 1 - 1 = 0 completed
    // runs when the loop stops and 3 - 1 = 2 when it goes on.
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "run completed"),
              static_cast<long>(tried.size()) - 1);
  }
}

TEST(CredentialSetWriterTest, KeysOfReplacedCredentialsGoOnceBothListsAreWritten) {
  struct Case {
    std::string name;
    std::optional<std::string> rowsSession;
    bool rowsWriteFails;
    SlotRows written;
    std::vector<std::string> deleted;
  };
  const std::string c1 = testing::credentialOf(1), c2 = testing::credentialOf(2),
                    c3 = testing::credentialOf(3), c4 = testing::credentialOf(4),
                    c5 = testing::credentialOf(5);
  // In the first two cases (A x) goes from c1 to c2, so c1 is deleted, while c3 merely loses its
  // row and keeps its key. Rows of another session are not carried over, which drops (D v), yet
  // the key replaced in (A x) still goes. A failed write deletes nothing.
  const std::vector<Case> cases = {
      {"rows of this session",
       sessionS,
       false,
       // (A x) replaced; (C z) pruned; (D v) stays.
       {{"A x", c2}, {"B y", c4}, {"D v", c5}},
       {c1}},
      {"rows of another session are dropped", sessionT, false, {{"A x", c2}, {"B y", c4}}, {c1}},
      {"the rows cannot be written", sessionS, true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    testing::ScopedLogCapture capture;
    // Gives each of c1 to c5 a key in this case's rig, relying on heldCredential and credentialOf
    // yielding the same identifier for the same number. Without keys, the listed c2 and c4 would
    // have to be registered again.
    for (std::uint8_t fill = 1; fill <= 5; ++fill) rig.heldCredential(fill);
    const Person person = personWith({orbadge("A"), orbadge("B"), orbadge("D")});
    const PasskeyListing listing(deviceA,
                                 {{slot("A", "x"), passkeyOf(slot("A", "x"), c2)},
                                  {slot("B", "y"), passkeyOf(slot("B", "y"), c4)}},
                                 {slot("A", "x"), slot("B", "y")});
    const PasskeyRows record{c.rowsSession,
                             {testing::rowOf("A", "x", c1), testing::rowOf("B", "y", c4),
                              testing::rowOf("C", "z", c3), testing::rowOf("D", "v", c5)}};
    if (c.rowsWriteFails) {
      rig.rows->replaceFailure = std::make_exception_ptr(PasskeyIdentityStoreError::unwritable());
    }

    Outcomes outcomes;
    auto writer = rig.writer();
    const bool done = rig.run(writer.carryOut(planOf(person, record, sessionS, listing), person,
                                              listing, outcomes.handler()));

    EXPECT_EQ(done, !c.rowsWriteFails);
    // Deletion cannot be undone, so it waits for both writes. After a failed write the old row may
    // still name c1, whose key must then still exist.
    EXPECT_EQ(rig.keys->deleted, c.deleted);
    if (c.rowsWriteFails) {
      EXPECT_EQ(messages(capture.sink(), "PasskeyCredentialSet.Writer"),
                std::vector<std::string>{"pass failed: PasskeyCredentialSetError.credentialStore."
                                         "PasskeyIdentityStoreError.unwritable: <private>"});
      EXPECT_EQ(rig.systemList->requests.size(), 1u) << "written alongside, and awaited";
    } else {
      EXPECT_EQ(slotsOf(rig.rows->rows.credentials), c.written);
      EXPECT_EQ(rig.systemList->listed.size(), c.written.size());
    }
  }
}

TEST(CredentialSetWriterTest, ASystemListThatFailsCancelsTheRowsAndKeepsEveryKey) {
  SyncRig rig;
  testing::ScopedLogCapture capture;
  const std::string c1 = rig.heldCredential(1), c2 = rig.heldCredential(2);
  const Person person = personWith({orbadge("A")});
  const PasskeyListing listing(deviceA, {{slot("A", "x"), passkeyOf(slot("A", "x"), c2)}},
                               {slot("A", "x")});
  const PasskeyRows record{sessionS, {testing::rowOf("A", "x", c1)}};
  // Keeps the write of the rows pending, and lets it be cancelled. The pass can therefore end only
  // if the failure of the system list cancels the write that runs beside it.
  rig.rows->replaceCalls.hold = true;
  rig.rows->replaceCalls.cancellable = true;
  rig.systemList->failure = std::make_exception_ptr(std::runtime_error("store refused"));

  Outcomes outcomes;
  auto writer = rig.writer();
  EXPECT_FALSE(rig.run(writer.carryOut(planOf(person, record, sessionS, listing), person, listing,
                                       outcomes.handler())));
  EXPECT_EQ(rig.rows->rows, PasskeyRows::empty()) << "the rows' write was cancelled";
  // c2 was to replace c1, but the rows never came to say so, and c1 therefore keeps its key.
  EXPECT_TRUE(rig.keys->deleted.empty());
  EXPECT_EQ(messages(capture.sink(), "PasskeyCredentialSet.Writer"),
            std::vector<std::string>{
                "pass failed: PasskeyCredentialSetError.credentialStore.runtime_error: <private>"});
}

TEST(CredentialSetWriterTest, WithoutADeviceLockNothingIsRegisteredButTheRowsAreWritten) {
  SyncRig rig;
  rig.authenticator->lock = DeviceLock::missing(std::nullopt);
  const std::string c1 = rig.heldCredential(1);
  const Person person = personWith({orbadge("A")});
  // (A x) can be adopted from the listing and (A y) would need a registration, so the pass has
  // work of both kinds and only the second kind depends on the lock.
  const PasskeyListing listing(deviceA, {{slot("A", "x"), passkeyOf(slot("A", "x"), c1)}},
                               {slot("A", "x"), slot("A", "y")});

  Outcomes outcomes;
  auto writer = rig.writer();
  EXPECT_TRUE(rig.run(writer.carryOut(planOf(person, PasskeyRows::empty(), sessionS, listing),
                                      person, listing, outcomes.handler())));
  // The lock is asked for because (A y) is to be registered; a plan with nothing to register does
  // not ask at all.
  EXPECT_EQ(rig.authenticator->asks, 1);
  EXPECT_TRUE(rig.server->challengeRequests.empty());
  // A missing lock is not a failure of the slot: (A y) is passed over without an outcome, and the
  // pass still returns true.
  EXPECT_TRUE(outcomes.seen.empty());
  EXPECT_TRUE(rig.diagnostics->outcomes().empty()) << "no ceremony is started";
  EXPECT_EQ(slotsOf(rig.rows->rows.credentials), (SlotRows{{"A x", c1}}));
  EXPECT_EQ(rig.systemList->listed.size(), 1u);
}

TEST(CredentialSetWriterTest, APlanOfAnotherSessionWritesNothing) {
  struct Case {
    std::string name;
    std::optional<std::string> planSession;
    // The session as read at the first and at the second check.
    std::optional<std::string> first, second;
    int challenges;
  };
  const std::vector<Case> cases = {
      {"the plan has no session", std::nullopt, sessionS, sessionS, 0},
      {"another session is held", sessionS, sessionT, sessionT, 0},
      {"the session ends", sessionS, std::nullopt, std::nullopt, 0},
      {"the session changes while registering", sessionS, sessionS, sessionT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    testing::ScopedLogCapture capture;
    // The held session answers the first check and the one queued after it answers the second. In
    // the last case the first check passes, one challenge is asked for, and the second check then
    // finds sessionT and keeps the lists from being written.
    rig.session.hold(c.first);
    rig.session.then({c.second, nullptr});
    const Person person = personWith({orbadge("A")});
    const PasskeyListing listing(deviceA, {}, {slot("A", "x")});

    Outcomes outcomes;
    auto writer = rig.writer();
    EXPECT_FALSE(
        rig.run(writer.carryOut(planOf(person, PasskeyRows::empty(), c.planSession, listing),
                                person, listing, outcomes.handler())));
    EXPECT_EQ(static_cast<int>(rig.server->challengeRequests.size()), c.challenges);
    EXPECT_EQ(rig.rows->replacements, 0);
    EXPECT_TRUE(rig.systemList->requests.empty());
    // A change of session ends the pass with false but without a message, unlike the failures that
    // are logged as "pass failed".
    EXPECT_TRUE(capture.sink().records("PasskeyCredentialSet.Writer").empty());
  }
}

TEST(CredentialSetWriterTest, RefillListsTheRowsThatCanSignUnderTheSessionHeld) {
  SyncRig rig;
  testing::ScopedLogCapture capture;
  const std::string c1 = rig.heldCredential(1);
  // The rows are stored straight in the rig because refill reads them from there. Only the first
  // credential has a key.
  rig.rows->rows = PasskeyRows{
      sessionS, {testing::rowOf("A", "x", c1), testing::rowOf("B", "y", testing::credentialOf(2))}};
  auto writer = rig.writer();

  rig.run(writer.refill());
  ASSERT_EQ(rig.systemList->listed.size(), 1u) << "the row without a key is left out";
  EXPECT_EQ(rig.systemList->listed.front().credentialId, c1);
  EXPECT_EQ(rig.systemList->listed.front().userName, "Acme") << "a row without a job title";

  rig.session.hold(std::nullopt);
  rig.run(writer.refill());
  // With no session held, refill still makes a request, with an empty list, so that the system
  // does not go on offering the credentials listed before.
  EXPECT_EQ(rig.systemList->requests.back(), std::vector<SystemCredentialIdentity>{});

  rig.session.hold(sessionS);
  rig.systemList->failure = std::make_exception_ptr(std::runtime_error("store refused"));
  // A refusal by the system list is logged and does not reach the caller as an exception. The
  // capture spans the whole test, so the single message also shows that the two earlier refills
  // logged nothing.
  rig.run(writer.refill());
  EXPECT_EQ(messages(capture.sink(), "PasskeyCredentialSet.Writer"),
            std::vector<std::string>{"refilling the system credential identity store failed: "
                                     "runtime_error: <private>"});
}

}  // namespace
}  // namespace kavori
