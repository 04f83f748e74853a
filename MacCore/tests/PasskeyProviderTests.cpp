/*
 * Runs whole passkey assertion requests through PasskeyProvider on a scripted rig and checks the
 * answer, the ceremony report, the device facts and the order of side effects. A request passes
 * the stored session, the device lock, the choice of a row and the signature, and may stop at any
 * of them. The picker, the hand-over, the sending of diagnostics and the renewal write into one
 * shared journal, which is how their order can be compared. Scripted hooks change the session or
 * the rows in the middle of a request, to show that the provider looks at them again before it
 * answers.
 */
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacCore/PasskeyProvider.hpp"
#include "Passkeys/DeviceKeySignerResolverError.hpp"
#include "ProviderFixture.hpp"
#include "auth/SessionOwner.hpp"
#include "platform/Error.hpp"
#include "platform/LocalAuthentication.hpp"

namespace kavori {
namespace {

// The person at the choice: answers with `chosen`, or fails, after
// `whileChoosing` has run (what happens meanwhile elsewhere).
class ScriptedPicker final : public ProviderIdentityPicker {
 public:
  explicit ScriptedPicker(Journal& journal) : journal_(journal) {}

  asio::awaitable<std::string> choose(std::vector<ProviderIdentity> identities,
                                      std::string rpId) override {
    journal_.push_back("choose " + rpId);
    // Kept before the hook and the failure, so a test can see what was offered even when the
    // choice ends in an error.
    offered = std::move(identities);
    // Runs before the failure or the answer, so the provider already meets the changed state when
    // it resumes after the choice.
    if (whileChoosing) whileChoosing();
    if (failure) std::rethrow_exception(failure);
    co_return chosen;
  }

  std::string chosen;
  std::exception_ptr failure;
  std::function<void()> whileChoosing;
  std::vector<ProviderIdentity> offered;

 private:
  Journal& journal_;
};

// What the provider handed over and how often. A second hand-over would overwrite the first answer
// unnoticed if the calls were not counted.
struct Answered {
  PasskeyAssertionAnswer answer;
  int gives = 0;
};

// One call of the provider on the rig, with or without a picker.
Answered answerOn(ProviderRig& rig, const PasskeyAssertionRequest& request,
                  std::shared_ptr<ScriptedPicker> picker) {
  PasskeyProvider provider = rig.makeProvider();
  // The starting value is itself a possible answer, so "failed" alone does not prove that anything
  // was given. A count of 0 in `gives` would show that the callback was never called.
  Answered answered{PasskeyAssertionAnswer::failed()};
  PasskeyProvider::Give give = [&answered, &rig](const PasskeyAssertionAnswer& answer) {
    answered.answer = answer;
    ++answered.gives;
    // Noted in the same journal as the rig's own steps, which lets a test check that the answer
    // leaves before diagnostics are sent or the session is renewed.
    rig.journal.push_back("give " + describe(answer));
  };
  rig.run(provider.answer(request, std::move(picker), std::move(give)));
  return answered;
}

// Every situation of an answer: what it answers, what the ceremony report
// says after its start and the opening of "resolve", which device facts
// leave, and what follows the hand-over (the renewal only after a signature).
TEST(PasskeyProviderTest, WhatEachSituationAnswers) {
  using Arrange = std::function<void(ProviderRig&, ScriptedPicker&)>;
  // What a situation ends in: the answer, the ceremony report after the
  // opening of "resolve", the device facts that leave, and whether the device
  // lock and the picker were asked.
  struct Outcome {
    std::string answer;
    std::vector<std::string> report;
    std::vector<std::string> facts;
    bool asksLock;
    bool asksPicker;
  };
  struct Case {
    const char* situation;
    Arrange arrange;
    PasskeyAssertionRequest request;
    bool withPicker;
    Outcome outcome;
  };
  const Arrange oneRow = [](ProviderRig& r, ScriptedPicker&) { r.store({rowOf(1)}); };
  // Stores a row that would lead to a signature, then lets `more` spoil or alter one thing, so the
  // result of the situation can be put down to that one change.
  const auto withOneRow = [](std::function<void(ProviderRig&)> more) -> Arrange {
    return [more](ProviderRig& r, ScriptedPicker&) {
      r.store({rowOf(1)});
      more(r);
    };
  };
  const Arrange twoOrbadges = [](ProviderRig& r, ScriptedPicker& p) {
    r.store({rowOf(1, "Acme"), rowOf(2, "Globex")});
    p.chosen = credentialOf(2);
  };
  const auto withTwo = [twoOrbadges](Arrange more) -> Arrange {
    // `more` runs last and can therefore override the choice made by `twoOrbadges`: one situation
    // replaces the chosen id 2 with 7, which belongs to neither row. The lambdas are captured by
    // value because they outlive this call inside the table.
    return [twoOrbadges, more](ProviderRig& r, ScriptedPicker& p) {
      twoOrbadges(r, p);
      more(r, p);
    };
  };
  // Ending without a signature is not always reported as a failure: no session and no passkey both
  // count as cancelled. The answer and the report can also differ, since a device without a lock
  // answers "failed" while its run reads cancelled.
  const std::vector<std::string> cancelledInResolve{"resolve cancelled", "run cancelled"};
  // An error during "resolve" is named on the run alone; the step itself reads cancelled. In
  // "sign" it is different: there the step and the run both carry the name.
  const auto failedInResolve = [](const std::string& name) {
    return std::vector<std::string>{"resolve cancelled", "run failed " + name};
  };
  const std::string changed = "ProviderFailure.selectionChanged";
  const std::vector<std::string> signedReport{"resolve completed", "sign started", "sign completed",
                                              "run completed"};
  // The device lock is not asked here, but it is in `noPasskey`: the session is settled before the
  // lock, and the lock is asked even when no usable row will be found.
  const Outcome noSession{"noSession", cancelledInResolve, {}, false, false};
  const Outcome noPasskey{"noPasskey login.example.com", cancelledInResolve, {}, true, false};
  const Outcome changedInResolve{"failed", failedInResolve(changed), {}, true, false};
  const Outcome signedWithRenewal{"signed", signedReport, {"providerRenewal"}, true, false};
  // Takes its argument by value, so the shared outcomes above stay as they are for the other
  // situations.
  const auto pickerAsked = [](Outcome outcome) {
    outcome.asksPicker = true;
    return outcome;
  };

  // The order follows the course of a request: session, lock, rows, picked identity, choice, then
  // changes and errors around the signature, with plain successes at the end. Every situation in
  // which the answer is not "signed" expects no "providerRenewal" fact.
  const std::vector<Case> cases{
      {"no stored session", withOneRow([](ProviderRig& r) { r.session->held = std::nullopt; }),
       anyOf(), true, noSession},
      {"the rejected-session note names the stored session",
       withOneRow([](ProviderRig& r) { r.noteRejected("session-S"); }), anyOf(), true, noSession},
      {"the rejected-session note names another session",
       withOneRow([](ProviderRig& r) { r.noteRejected("session-R"); }), anyOf(), true,
       signedWithRenewal},
      {"the stored session cannot be read", withOneRow([](ProviderRig& r) {
         // A store that cannot be read must not look like being signed out: the answer is "failed"
         // with the error named, not "noSession".
         r.session->failure = std::make_exception_ptr(SessionReadFailure());
       }),
       anyOf(), true,
       Outcome{"failed", failedInResolve("SessionReadFailure.storeUnreadable"), {}, false, false}},
      {"no device lock", withOneRow([](ProviderRig& r) {
         r.authenticator->lock = DeviceLock::missing(std::nullopt);
       }),
       anyOf(), true,
       Outcome{"failed", cancelledInResolve, {"deviceLockMissing passkey_assertion"}, true, false}},
      {"no row for the relying party",
       [](ProviderRig& r, ScriptedPicker&) {
         // Row 1 signs elsewhere in this table, so the relying party is the one thing that keeps
         // it from matching here.
         PasskeyRow elsewhere = rowOf(1);
         elsewhere.rpId = "other.example.com";
         r.store({elsewhere});
       },
       anyOf(), true, noPasskey},
      {"rows of an earlier session",
       [](ProviderRig& r, ScriptedPicker&) { r.store({rowOf(1)}, "session-Q"); }, anyOf(), true,
       noPasskey},
      {"no key for any matching row",
       [](ProviderRig& r, ScriptedPicker&) {
         // These rows fit the relying party and the request, yet the answer is "noPasskey": a row
         // counts as usable only together with its key on this device.
         r.store({rowOf(8), rowOf(9)});
       },
       anyOf(), true, noPasskey},
      {"rows for the relying party, none of them allowed",
       [](ProviderRig& r, ScriptedPicker&) {
         // The request allows credential 7 alone, which neither row has. The answer is the same as
         // with no rows, so the extra fact is what tells the two situations apart in diagnostics.
         r.store({rowOf(1), rowOf(2)});
       },
       anyOf({credentialBytes(7)}), true,
       Outcome{"noPasskey login.example.com",
               cancelledInResolve,
               {"passkeysNotAllowed 1 2"},
               true,
               false}},
      {"a picked identity that the Mac does not list", oneRow,
       picked("orbadge-8", credentialBytes(8), handleBytes(8)), true, noPasskey},
      {"a picked identity carrying another credential id", oneRow,
       picked("orbadge-1", credentialBytes(2), handleBytes(1)), true, changedInResolve},
      {"a picked identity carrying another user handle", oneRow,
       picked("orbadge-1", credentialBytes(1), handleBytes(2)), true, changedInResolve},
      {"a picked request with an empty user handle", oneRow,
       picked("orbadge-1", credentialBytes(1), {}), true, changedInResolve},
      {"a picked request with an empty credential id", oneRow,
       picked("orbadge-1", {}, handleBytes(1)), true, changedInResolve},
      {"several Orbadges and no picker", twoOrbadges, anyOf(), false,
       Outcome{"cancelled", cancelledInResolve, {}, true, false}},
      {"the choice was withdrawn", withTwo([](ProviderRig&, ScriptedPicker& p) {
         // A cancellation from the picker becomes a cancelled answer, while the journal still
         // shows that the choice was opened.
         p.failure = std::make_exception_ptr(CancellationError());
       }),
       anyOf(), true, Outcome{"cancelled", cancelledInResolve, {}, true, true}},
      {"the chosen id names none of the rows",
       withTwo([](ProviderRig&, ScriptedPicker& p) { p.chosen = credentialOf(7); }), anyOf(), true,
       pickerAsked(changedInResolve)},
      {"a new session while the person chose", withTwo([](ProviderRig& r, ScriptedPicker& p) {
         // The chosen row is valid, so "resolve" completes; the session is then compared again and
         // the run stops before "sign" starts. The person is not asked to confirm for a session
         // that has been replaced.
         p.whileChoosing = [&r] { r.session->held = "session-T"; };
       }),
       anyOf(), true,
       Outcome{"failed", {"resolve completed", "run failed " + changed}, {}, true, true}},
      {"the row's user handle changed while the person confirmed", withOneRow([](ProviderRig& r) {
         // The row changes from handle 1 to handle 5 while the signature is being made. "sign"
         // still completes, but the rows are looked at once more afterwards and the finished
         // signature is not handed over.
         r.keys->atSigning = [&r] {
           PasskeyRow other = rowOf(1);
           other.userHandle = base64URLEncode(handleBytes(5));
           r.storeNow({other});
         };
       }),
       anyOf(), true,
       Outcome{"failed",
               {"resolve completed", "sign started", "sign completed", "run failed " + changed},
               {},
               true,
               false}},
      {"the row was removed while the person confirmed",
       withOneRow([](ProviderRig& r) { r.keys->atSigning = [&r] { r.storeNow({}); }; }), anyOf(),
       true,
       Outcome{"failed",
               {"resolve completed", "sign started", "sign completed",
                "run failed NoMatchingPasskeyCredential.noneForRelyingParty"},
               {},
               true,
               false}},
      {"the person cancelled local authentication", withOneRow([](ProviderRig& r) {
         // Declining the system prompt is the person's decision, so the step and the run read
         // cancelled and no error name is reported.
         r.keys->signFailure =
             std::make_exception_ptr(PlatformError(LAError::domain, LAError::userCancel));
       }),
       anyOf(), true,
       Outcome{"cancelled",
               {"resolve completed", "sign started", "sign cancelled", "run cancelled"},
               {},
               true,
               false}},
      {"the key was gone at signing", withOneRow([](ProviderRig& r) {
         // The resolver's error does not reach the report under its own name: it appears as
         // PasskeyAssertionError.passkeyNotFound on both the step and the run.
         r.keys->signFailure =
             std::make_exception_ptr(DeviceKeySignerResolverError::noKeyForCredential());
       }),
       anyOf(), true,
       Outcome{"failed",
               {"resolve completed", "sign started",
                "sign failed PasskeyAssertionError.passkeyNotFound",
                "run failed PasskeyAssertionError.passkeyNotFound"},
               {},
               true,
               false}},
      {"one row, a picker given", oneRow, anyOf(), true, signedWithRenewal},
      {"one allowed row among two",
       [](ProviderRig& r, ScriptedPicker&) {
         // Of the allowed credentials 7 and 2, only 2 has a row, which leaves one candidate. The
         // picker is therefore not asked, and no "passkeysNotAllowed" fact is sent although row 1
         // was excluded.
         r.store({rowOf(1), rowOf(2)});
       },
       anyOf({credentialBytes(7), credentialBytes(2)}), true, signedWithRenewal},
      {"a picked identity", oneRow, picked("orbadge-1", credentialBytes(1), handleBytes(1)), true,
       signedWithRenewal},
      {"several Orbadges, one chosen", twoOrbadges, anyOf(), true, pickerAsked(signedWithRenewal)},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.situation);
    const Outcome& expected = c.outcome;
    // A new rig for each situation, because the journal, the reports and the counters add up over
    // its lifetime and the hooks refer to the rig they were installed on.
    ProviderRig rig;
    auto picker = std::make_shared<ScriptedPicker>(rig.journal);
    c.arrange(rig, *picker);

    const Answered answered = answerOn(rig, c.request, c.withPicker ? picker : nullptr);

    EXPECT_EQ(describe(answered.answer), expected.answer);
    // Exactly one hand-over in every situation, including those that end in an error or change
    // while the person is confirming.
    EXPECT_EQ(answered.gives, 1);
    std::vector<std::string> report{"run started", "resolve started"};
    report.insert(report.end(), expected.report.begin(), expected.report.end());
    EXPECT_EQ(rig.outcomes(), report);
    EXPECT_EQ(rig.facts(), expected.facts);
    EXPECT_EQ(rig.authenticator->asks, expected.asksLock ? 1 : 0);

    // The hand-over comes first; the app hears of every answer once; only
    // a signature renews; diagnostics are sent twice.
    std::vector<std::string> journal;
    // With a choice and a signature the list becomes: choose, give signed, send, answered, renew
    // session-S, send. Without a session it is: give noSession, send, answered, send.
    if (expected.asksPicker) journal.push_back("choose " + rp);
    journal.insert(journal.end(), {"give " + expected.answer, "send", "answered"});
    if (expected.answer == "signed") journal.push_back("renew session-S");
    journal.push_back("send");
    EXPECT_EQ(rig.journal, journal);
  }
}

TEST(PasskeyProviderTest, ASignedAnswerCarriesTheRowsCredentialAndTheRequestsHash) {
  ProviderRig rig;
  rig.store({rowOf(1, "Acme"), rowOf(2, "Globex")});
  auto picker = std::make_shared<ScriptedPicker>(rig.journal);
  // The second row is chosen on purpose: an answer that simply took the first would carry
  // credential 1 and fail below.
  picker->chosen = credentialOf(2);

  const Answered answered = answerOn(rig, anyOf(), picker);

  const auto* made = answered.answer.as<PasskeyAssertionAnswer::Signed>();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->assertion.credentialId, credentialBytes(2));
  EXPECT_EQ(made->assertion.userHandle, handleBytes(2));
  EXPECT_EQ(made->assertion.rpId, rp);
  EXPECT_EQ(made->assertion.clientDataHash, clientDataHash);
  // 37 bytes are the 32-byte SHA-256 hash of the relying party id, 1 byte of flags and a 4-byte
  // signature counter. An assertion made without extensions has nothing after them.
  EXPECT_EQ(made->assertion.authenticatorData.size(), 37u);
  // One signature for one answer, so the person is not asked to confirm twice.
  EXPECT_EQ(rig.keys->signatures, 1);
}

TEST(PasskeyProviderTest, TheEmailShowsOnlyWhereOrganizationAndJobTitleLookAlike) {
  struct Case {
    const char* name;
    std::vector<PasskeyRow> rows;
    std::vector<std::optional<std::string>> emails;
  };
  // An e-mail appears on a row when another row has the same organization and the same job title.
  // Two absent job titles count as the same, an absent one and "Engineer" do not, and "Acme" and
  // "ACME" are different organizations. In the first case rows 1 and 2 match each other and show
  // their addresses, while row 3 stands alone and shows none.
  const std::vector<Case> cases{
      {"two alike and one of another organization",
       {rowOf(1, "Acme", "Engineer", "ada@acme.example"),
        rowOf(2, "Acme", "Engineer", "ada.l@acme.example"),
        rowOf(3, "Globex", "Engineer", "ada@globex.example")},
       {"ada@acme.example", "ada.l@acme.example", std::nullopt}},
      {"one organization, one with a job title and one without",
       {rowOf(1, "Acme", "Engineer", "a@acme.example"),
        rowOf(2, "Acme", std::nullopt, "b@acme.example")},
       {std::nullopt, std::nullopt}},
      {"one organization, both without a job title",
       {rowOf(1, "Acme", std::nullopt, "a@acme.example"),
        rowOf(2, "Acme", std::nullopt, "b@acme.example")},
       {"a@acme.example", "b@acme.example"}},
      {"alike, one without an e-mail address",
       {rowOf(1, "Acme", "Engineer"), rowOf(2, "Acme", "Engineer", "b@acme.example")},
       {std::nullopt, "b@acme.example"}},
      {"organizations that differ only in case",
       {rowOf(1, "Acme", "Engineer", "a@acme.example"),
        rowOf(2, "ACME", "Engineer", "b@acme.example")},
       {std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderRig rig;
    rig.store(c.rows);
    auto picker = std::make_shared<ScriptedPicker>(rig.journal);
    // Any valid id will do, as this test looks at what was offered and not at the answer.
    picker->chosen = c.rows.front().credentialId;

    (void)answerOn(rig, anyOf(), picker);

    // Must hold before the loop, which reads `offered` at the index of each row and so also
    // requires the offers to keep the order of the rows.
    ASSERT_EQ(picker->offered.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(picker->offered[i].id, c.rows[i].credentialId);
      EXPECT_EQ(picker->offered[i].organization, c.rows[i].organizationName);
      EXPECT_EQ(picker->offered[i].jobTitle, c.rows[i].jobTitle);
      EXPECT_EQ(picker->offered[i].email, c.emails[i]) << "row " << i;
    }
  }
}

// The choice may take long; only the session matters, not the time.
TEST(PasskeyProviderTest, TheSameSessionAfterAChoiceLetsTheAnswerGoOn) {
  ProviderRig rig;
  rig.store({rowOf(1, "Acme"), rowOf(2, "Globex")});
  auto picker = std::make_shared<ScriptedPicker>(rig.journal);
  picker->chosen = credentialOf(1);
  // Another session and back while the person chose: what counts is the
  // session before and after.
  picker->whileChoosing = [&rig] { rig.session->held = "session-S"; };

  // The counterpart of the situation in the table where "session-T" appears during the choice and
  // the run fails: here "session-S" is held at the end and the signature goes out.
  EXPECT_EQ(describe(answerOn(rig, anyOf(), picker).answer), "signed");
}

// Diagnostics that cannot be sent change nothing about the answer, and the
// steps after it still run.
TEST(PasskeyProviderTest, AFailingFlushIsNoFailureOfTheAnswer) {
  ProviderRig rig;
  rig.store({rowOf(1)});
  rig.sendFailure = std::make_exception_ptr(URLError(URLError::notConnectedToInternet));

  // No picker is needed, because a single row leaves nothing to choose.
  const Answered answered = answerOn(rig, anyOf(), nullptr);

  EXPECT_EQ(describe(answered.answer), "signed");
  // Both attempts to send are in the journal although sending fails, and the renewal still stands
  // between them.
  EXPECT_EQ(rig.journal, (std::vector<std::string>{"give signed", "send", "answered",
                                                   "renew session-S", "send"}));
}

TEST(PasskeyProviderTest, TheCurrentSessionIsTheStoredOneUnlessTheNoteNamesIt) {
  ProviderRig rig;
  // One provider is asked all four times while the session and the note change around it, so each
  // result has to come from a new look at both.
  const PasskeyProvider provider = rig.makeProvider();
  EXPECT_EQ(rig.run(provider.currentSession()), "session-S");
  rig.noteRejected("session-S");
  EXPECT_EQ(rig.run(provider.currentSession()), std::nullopt);
  rig.noteRejected("session-R");
  EXPECT_EQ(rig.run(provider.currentSession()), "session-S");
  // The note still names "session-R" at this point, so the empty result comes from the absent
  // session alone.
  rig.session->held = std::nullopt;
  EXPECT_EQ(rig.run(provider.currentSession()), std::nullopt);
}

}  // namespace
}  // namespace kavori
