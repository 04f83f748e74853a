#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Passkeys/PasskeyIdentityStoreError.hpp"
#include "SyncFixture.hpp"
#include "platform/Observation.hpp"

namespace kavori {
namespace {

using testing::deviceA;
using testing::orbadge;
using testing::passkeyOf;
using testing::personWith;
using testing::sessionS;
using testing::sessionT;
using testing::slot;
using testing::SyncRig;

using Ids = std::unordered_set<std::string>;
using Report = std::optional<PassReport>;

class CredentialSetTest : public ::testing::Test {
 public:
  CredentialSetTest() {
    // Orbadge A wants two passkeys, B one; the server lists none yet.
    person.emplace(personWith({orbadge("A"), orbadge("B")}));
    listing.emplace(deviceA, PasskeyListing::Passkeys{},
                    PasskeyListing::Slots{slot("A", "a1"), slot("A", "a2"), slot("B", "b")});
  }

  Task<Report> startPass(std::optional<std::string> session = sessionS) {
    PasskeyCredentialSet* const credentialSet = set.get();
    const Person* const p = &*person;
    const PasskeyListing* const l = &*listing;
    return rig.start<Report>([credentialSet, p, l, session]() -> asio::awaitable<Report> {
      co_return co_await credentialSet->runPass(*p, *l, session);
    });
  }
  Task<void> startRefill() {
    PasskeyCredentialSet* const credentialSet = set.get();
    return rig.start<void>([credentialSet]() { return credentialSet->refill(); });
  }
  Task<void> startClear() {
    PasskeyCredentialSet* const credentialSet = set.get();
    return rig.start<void>([credentialSet]() { return credentialSet->clear(); });
  }
  template <class T>
  T resultOf(const Task<T>& task) {
    EXPECT_TRUE(task.isFinished());
    return rig.run(task.value());
  }
  // The server now lists what the passes registered.
  void listWhatWasRegistered() {
    PasskeyListing::Passkeys passkeys;
    for (const PasskeyRow& row : rig.rows->rows.credentials) {
      passkeys.emplace(slot(row.orbadgeId, row.rpId),
                       passkeyOf(slot(row.orbadgeId, row.rpId), row.credentialId));
    }
    listing.emplace(deviceA, passkeys, listing->wanted());
  }
  long entries(const std::string& prefix) const {
    return std::count_if(rig.journal.begin(), rig.journal.end(),
                         [&prefix](const std::string& line) { return line.starts_with(prefix); });
  }

  SyncRig rig;
  std::optional<Person> person;
  std::optional<PasskeyListing> listing;
  std::unique_ptr<PasskeyCredentialSet> set = rig.credentialSet();
};

TEST_F(CredentialSetTest, AClosedSetYieldsNothingAndDoesNotPlan) {
  EXPECT_EQ(rig.run(set->runPass(*person, *listing, sessionS)), std::nullopt);
  rig.run(set->refill());

  set->open();
  set->close();
  EXPECT_EQ(rig.run(set->runPass(*person, *listing, sessionS)), std::nullopt);
  rig.run(set->refill());

  EXPECT_EQ(rig.rows->reads, 0);
  EXPECT_EQ(rig.session.reads(), 0);
  EXPECT_TRUE(rig.systemList->requests.empty());
}

TEST_F(CredentialSetTest, APassRegistersTheMissingSlotsAndReportsThem) {
  set->open();
  const Report report = rig.run(set->runPass(*person, *listing, std::nullopt));

  ASSERT_TRUE(report);
  const PasskeyListing::Slots all = {slot("A", "a1"), slot("A", "a2"), slot("B", "b")};
  EXPECT_EQ(report->planned, all);
  EXPECT_EQ(report->registered, all);
  EXPECT_TRUE(report->skipped.empty());
  EXPECT_EQ(report->ready(), (Ids{"A", "B"}));
  EXPECT_EQ(rig.rows->rows.session, sessionS) << "the session held now, read for the pass";
  EXPECT_EQ(rig.rows->rows.credentials.size(), 3u);
  EXPECT_EQ(set->progress(), std::nullopt);
}

TEST_F(CredentialSetTest, PassesThatDoNotRun) {
  struct Case {
    std::string name;
    std::optional<std::string> requested;
    std::optional<std::string> held;
    bool sessionUnreadable = false;
  };
  const std::vector<Case> cases = {
      {"no session asked for and none held", std::nullopt, std::nullopt},
      {"the session cannot be read", std::nullopt, sessionS, true},
      {"the plan belongs to another session", sessionT, sessionS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncRig rig;
    testing::ScopedLogCapture capture;
    rig.session.hold(c.held);
    if (c.sessionUnreadable) rig.session.failWith(std::make_exception_ptr(std::runtime_error("x")));
    auto set = rig.credentialSet();
    set->open();
    EXPECT_EQ(rig.run(set->runPass(*person, *listing, c.requested)), std::nullopt);
    EXPECT_EQ(rig.rows->replacements, 0);
    EXPECT_TRUE(rig.server->challengeRequests.empty());
    EXPECT_TRUE(capture.sink().records().empty());
  }
}

TEST_F(CredentialSetTest, AnUnreadablePlanIsLoggedAndYieldsNothing) {
  testing::ScopedLogCapture capture;
  rig.rows->readFailure = std::make_exception_ptr(PasskeyIdentityStoreError::unreadable());
  set->open();
  EXPECT_EQ(rig.run(set->runPass(*person, *listing, sessionS)), std::nullopt);
  ASSERT_EQ(capture.sink().records("PasskeyCredentialSet").size(), 1u);
  EXPECT_EQ(capture.sink().records("PasskeyCredentialSet").front().redacted(),
            "device-held credentials unreadable, skipping pass: PasskeyIdentityStoreError");
}

TEST_F(CredentialSetTest, APlanThatChangesNothingGivesAnEmptyReportWithoutProgress) {
  set->open();
  ASSERT_TRUE(rig.run(set->runPass(*person, *listing, sessionS)));
  const int written = rig.rows->replacements;

  bool progressChanged = false;
  withObservationTracking([this] { (void)set->progress(); },
                          [&progressChanged] { progressChanged = true; });
  listWhatWasRegistered();
  const Report report = rig.run(set->runPass(*person, *listing, sessionS));

  ASSERT_TRUE(report);
  EXPECT_TRUE(report->planned.empty() && report->registered.empty() && report->skipped.empty());
  EXPECT_FALSE(progressChanged);
  EXPECT_EQ(rig.rows->replacements, written);
}

TEST_F(CredentialSetTest, APassWithNothingToRegisterStillPrunesAndAdopts) {
  struct Case {
    std::string name;
    // Changes the person or the listing after a first pass registered all.
    std::function<void(CredentialSetTest&)> change;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"the person no longer holds Orbadge B",
       [](CredentialSetTest& t) { t.person.emplace(personWith({orbadge("A")})); },
       {"A a1", "A a2"}},
      {"the server lists a passkey whose key the computer holds",
       [](CredentialSetTest& t) {
         PasskeyListing::Passkeys passkeys = t.listing->passkeys();
         passkeys.emplace(slot("B", "b2"), passkeyOf(slot("B", "b2"), t.rig.heldCredential(9)));
         t.listing.emplace(deviceA, passkeys, t.listing->wanted());
       },
       {"A a1", "A a2", "B b", "B b2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    person.emplace(personWith({orbadge("A"), orbadge("B")}));
    rig.rows->rows = PasskeyRows::empty();
    set->open();
    ASSERT_TRUE(rig.run(set->runPass(*person, *listing, sessionS)));
    listWhatWasRegistered();
    c.change(*this);
    const std::size_t challenged = rig.server->challengeRequests.size();

    const Report report = rig.run(set->runPass(*person, *listing, sessionS));
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->planned.empty());
    EXPECT_EQ(rig.server->challengeRequests.size(), challenged) << "nothing registered";
    std::vector<std::string> written;
    for (const PasskeyRow& row : rig.rows->rows.credentials) {
      written.push_back(row.orbadgeId + " " + row.rpId);
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.rows);
  }
}

TEST_F(CredentialSetTest, ACallerCancelledWhileItsPassWaitsGetsNothing) {
  rig.systemList->clock = &rig.clock;
  rig.systemList->delay = 5;
  set->open();
  const Task<void> refill = startRefill();
  rig.clock.drain();
  const Task<Report> waiting = startPass();
  rig.clock.drain();
  ASSERT_FALSE(waiting.isFinished());
  waiting.cancel();
  rig.clock.advance(5);
  rig.clock.drain();
  EXPECT_EQ(resultOf(waiting), std::nullopt);
  EXPECT_EQ(rig.rows->reads, 1) << "only the refill read the rows; the pass never planned";
  EXPECT_TRUE(rig.server->challengeRequests.empty());
}

TEST_F(CredentialSetTest, ProgressFollowsTheSlotsOfTheRunningPass) {
  set->open();
  rig.server->createCalls.hold = true;
  const Task<Report> pass = startPass();
  rig.clock.drain();

  ASSERT_TRUE(set->progress());
  EXPECT_EQ(set->registering(), (Ids{"A", "B"}));
  EXPECT_EQ(set->progress()->planned.size(), 3u);
  EXPECT_TRUE(set->progress()->ready().empty());

  // Submissions finish in registration order: A a1, A a2, then B b.
  ASSERT_EQ(rig.server->createCalls.waiting(), 3u);
  rig.server->createCalls.releaseOne();
  rig.clock.drain();
  EXPECT_EQ(set->progress()->registered.size(), 1u);
  EXPECT_TRUE(set->progress()->ready().empty()) << "A a2 is still pending";
  rig.server->createCalls.releaseOne();
  rig.clock.drain();
  EXPECT_EQ(set->progress()->ready(), Ids{"A"});
  rig.server->createCalls.releaseOne();
  rig.clock.drain();

  const Report report = resultOf(pass);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->ready(), (Ids{"A", "B"}));
  EXPECT_EQ(set->progress(), std::nullopt);
  EXPECT_TRUE(set->registering().empty());
}

TEST_F(CredentialSetTest, ACloseWhileAPassWaitsEndsThatPass) {
  rig.systemList->clock = &rig.clock;
  rig.systemList->delay = 5;
  set->open();
  const Task<void> refill = startRefill();
  rig.clock.drain();
  ASSERT_FALSE(refill.isFinished()) << "the system list takes 5 s";
  const Task<Report> waiting = startPass();
  rig.clock.drain();
  ASSERT_FALSE(waiting.isFinished());

  set->close();
  rig.clock.drain();
  EXPECT_TRUE(refill.isFinished());
  EXPECT_EQ(resultOf(waiting), std::nullopt);
  EXPECT_EQ(rig.rows->reads, 1) << "only the refill read the rows; the pass never planned";

  set->open();
  rig.systemList->delay = 0;
  EXPECT_TRUE(rig.run(set->runPass(*person, *listing, sessionS)));
}

TEST_F(CredentialSetTest, RefillsAskedForDuringAPassCostOneRefillBeforeTheNextPass) {
  rig.systemList->clock = &rig.clock;
  rig.systemList->delay = 5;
  set->open();
  const Task<Report> first = startPass();
  rig.clock.drain();
  ASSERT_EQ(entries("system list"), 1) << "the first pass is writing the system list";

  const Task<void> refillA = startRefill();
  const Task<void> refillB = startRefill();
  rig.clock.drain();
  EXPECT_TRUE(refillA.isFinished() && refillB.isFinished()) << "each returns at once";
  ASSERT_EQ(rig.rows->rows.credentials.size(), 3u) << "the rows are written already";
  listWhatWasRegistered();
  const Task<Report> second = startPass();
  rig.clock.drain();

  rig.clock.advance(5);
  EXPECT_TRUE(resultOf(first));
  EXPECT_EQ(entries("system list"), 2) << "one refill after the pass";
  EXPECT_FALSE(second.isFinished()) << "the refill runs before the waiting pass";

  rig.clock.advance(5);
  const Report report = resultOf(second);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->planned.empty()) << "the first pass left nothing to do";
  EXPECT_EQ(entries("system list"), 2);
}

TEST_F(CredentialSetTest, ARefillWhileNothingRunsEndsWithTheRefill) {
  rig.systemList->clock = &rig.clock;
  rig.systemList->delay = 5;
  set->open();
  const Task<void> refill = startRefill();
  rig.clock.drain();
  EXPECT_FALSE(refill.isFinished());
  rig.clock.advance(5);
  EXPECT_TRUE(refill.isFinished());
  EXPECT_EQ(rig.systemList->requests.size(), 1u);
}

TEST_F(CredentialSetTest, ClearCancelsTheRunningPassWaitsForItThenErasesEverything) {
  set->open();
  // The server's answers take as long as blocking work does: a cancelled
  // submission still waits for its answer.
  rig.server->createCalls.hold = true;
  const Task<Report> pass = startPass();
  rig.clock.drain();
  ASSERT_EQ(rig.server->createCalls.waiting(), 3u);

  set->close();
  const Task<void> clear = startClear();
  rig.clock.drain();
  EXPECT_FALSE(clear.isFinished()) << "the pass has not ended";
  EXPECT_EQ(rig.keys->keys.size(), 3u) << "nothing erased yet";

  rig.server->createCalls.releaseAll();
  rig.clock.drain();
  EXPECT_EQ(resultOf(pass), std::nullopt);
  EXPECT_TRUE(clear.isFinished());
  EXPECT_EQ(rig.rows->replacements, 1) << "only the cleanup wrote the rows";
  EXPECT_EQ(rig.rows->rows, PasskeyRows::empty());
  EXPECT_TRUE(rig.keys->keys.empty());
  ASSERT_EQ(rig.systemList->requests.size(), 1u);
  EXPECT_TRUE(rig.systemList->requests.front().empty());
  EXPECT_EQ(set->progress(), std::nullopt);
}

}  // namespace
}  // namespace kavori
