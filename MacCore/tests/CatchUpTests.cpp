/*
 * Runs CatchUp's passes against a fake server, session store and clock, and checks when a pass
 * starts, what it reports and whether it counts as a sync. Tests start a pass directly through
 * afterSetup, or start the watch and feed it signs of use and wakes through two streams. Holding
 * the server's listing call parks a pass midway, so a test can change something while it runs. The
 * journal's "reread" entries serve as the count of passes started.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "AppCoreFixture.hpp"
#include "MacCore/CatchUp.hpp"
#include "Passkeys/PasskeyRegistrationError.hpp"
#include "platform/Observation.hpp"

namespace kavori {
namespace {

using namespace kavori::testing;
using Outcome = PasskeyPassOutcome;
constexpr TimeInterval hour = 3600;
constexpr TimeInterval day = CatchUp::dailyInterval;

class CatchUpTest : public AppCoreTest {
 public:
  CatchUpTest() {
    signIn();
    // Each stream keeps only its newest unread signal, so a burst that arrives while nobody reads
    // comes out as one.
    auto [signs, signsIn] = AsyncStream<std::monostate>::make(StreamBuffering::newest(1));
    auto [wakes, wakesIn] = AsyncStream<std::monostate>::make(StreamBuffering::newest(1));
    answered = signs;
    answer = signsIn;
    woken = wakes;
    wake = wakesIn;
  }
  // The watch task uses this object and its streams, so it has to end before they are destroyed.
  // Held passes are released as well, because a pass parked at the server could not finish.
  ~CatchUpTest() override {
    if (watching) {
      watching.cancel();
      people->personAndListingHeld.releaseAll();
      drain();
    }
  }

  // Passes started so far: each re-reads the stored session first.
  int passes() const {
    return static_cast<int>(std::count(journal.begin(), journal.end(), "reread"));
  }
  // Whether each pass counted its refreshes as renewals, in order.
  const std::vector<bool>& renewals() const { return sessions->renewalFlags; }

  // On return the opening pass has ended or, if passes are held, is parked at the server.
  void watch() {
    watching = start([this] { return catchUp->watch(answered, woken); });
    drain();
  }
  // The passes wait at the server until released.
  void holdPasses() { people->personAndListingHeld.hold = true; }
  // Lets one waiting pass go on while the hold stays set, so a pass that follows it stops at the
  // server too.
  void releasePass() {
    people->personAndListingHeld.releaseOne();
    drain();
  }
  Outcome pass() { return run(catchUp->afterSetup()); }
  std::optional<Date> lastSynced() const { return catchUp->lastSynced(); }

  AsyncStream<std::monostate> answered;
  AsyncStream<std::monostate>::Continuation answer;
  AsyncStream<std::monostate> woken;
  AsyncStream<std::monostate>::Continuation wake;
  Task<void> watching;
};

TEST_F(CatchUpTest, ACountedPassNotesWhenItEndedAndTheSightingGoesFirst) {
  EXPECT_EQ(lastSynced(), std::nullopt);
  EXPECT_EQ(pass(), Outcome::finished);
  // The clock moves only when a test moves it, so the end of the pass can be compared exactly.
  EXPECT_EQ(lastSynced(), clock->now());
  EXPECT_EQ(devices->sightings.size(), 1u) << "a sign-of-use pass reports the sighting";
  EXPECT_EQ(catchUp->pass(), PasskeyPassState::idle());
  // "begin" comes from the sign-in in the constructor. The pass then rereads the stored session
  // before it asks for a token.
  EXPECT_EQ(journal, (std::vector<std::string>{"begin", "reread", "token"}));

  // The memory of the sighting goes with the session.
  clock->advance(hour);
  catchUp->sessionEnded();
  EXPECT_EQ(lastSynced(), std::nullopt);
  EXPECT_EQ(pass(), Outcome::finished);
  EXPECT_EQ(devices->sightings.size(), 2u) << "sent again on the same day after a session end";
}

TEST_F(CatchUpTest, AServerThatRefusesTheAttestationStillCountsAsSynced) {
  people->personAndListings.setFallback([](const std::string&) {
    return PersonAndListing{ada(), wanting({"A", "B"})};
  });
  // One refusal is queued although two passkeys are wanted, so a single refused registration is
  // enough to give this outcome.
  server->credentials.queueFailure(
      PasskeyRegistrationError::refused("AttestationValidationError", "UNVERIFIED_DEVICE"));
  EXPECT_EQ(pass(), Outcome::securityLowered);
  EXPECT_EQ(lastSynced(), clock->now());
  EXPECT_EQ(catchUp->pass(), PasskeyPassState::idle());
}

TEST_F(CatchUpTest, APassThatCouldNotListShowsUntilTheNextCountedPassOrTheSessionsEnd) {
  // A recognisable old date, so that the checks below can tell an untouched value from a newly
  // written one.
  appDefaults->set("last-synced", PlistValue(Date{1}));
  people->personAndListings.queueFailure(URLError(URLError::notConnectedToInternet));
  EXPECT_EQ(pass(), Outcome::notRun);
  EXPECT_EQ(catchUp->pass(), PasskeyPassState::notListed());
  EXPECT_EQ(lastSynced(), Date{1}) << "no result, no sync";

  EXPECT_EQ(pass(), Outcome::finished);
  EXPECT_EQ(catchUp->pass(), PasskeyPassState::idle());

  // A queued failure serves one call, so it has to be queued again to bring back the state that
  // the end of the session should clear.
  people->personAndListings.queueFailure(URLError(URLError::notConnectedToInternet));
  pass();
  catchUp->sessionEnded();
  EXPECT_EQ(catchUp->pass(), PasskeyPassState::idle());
  EXPECT_EQ(lastSynced(), std::nullopt);
}

TEST_F(CatchUpTest, WhatStopsAPassOrKeepsItFromCounting) {
  struct Row {
    const char* name;
    std::function<void(CatchUpTest&)> before;
    // While the facade's pass waits at the server.
    std::function<void(CatchUpTest&)> during;
  };
  const auto none = [](CatchUpTest&) {};
  const std::vector<Row> rows = {
      {"no session", [](CatchUpTest& t) { t.sessions->held.reset(); }, nullptr},
      {"store unreadable",
       [](CatchUpTest& t) {
         t.sessions->readFailure = std::make_exception_ptr(SessionReadFailure());
       },
       nullptr},
      {"signed out at the server",
       [](CatchUpTest& t) { t.sessions->tokenAnswer = TokenOutcome::unauthenticated(); }, nullptr},
      {"another session begun meanwhile", none,
       [](CatchUpTest& t) { t.sessions->beginElsewhere(SessionKey::mint(false)); }},
      {"passkeys reset meanwhile", none, [](CatchUpTest& t) { t.run(t.appSession->signOut()); }},
  };
  for (const auto& row : rows) {
    // Undoes what the row before left behind, such as a missing session, a read failure or a
    // sign-out, so that each row starts signed in with the same last sync.
    signIn();
    sessions->tokenAnswer.reset();
    sessions->readFailure = nullptr;
    appDefaults->set("last-synced", PlistValue(Date{1}));
    row.before(*this);
    // Matters for the rows with a "during" step: the pass is parked at the server when the session
    // changes under it.
    holdPasses();
    auto passing = start([this] { return catchUp->afterSetup(); });
    drain();
    if (row.during) row.during(*this);
    people->personAndListingHeld.releaseAll();
    people->personAndListingHeld.hold = false;
    drain();
    // Checked before the value is taken, so a stuck pass fails here with the name of its row.
    ASSERT_TRUE(passing.isFinished()) << row.name;
    EXPECT_EQ(run(passing.value()), Outcome::notRun) << row.name;
    EXPECT_EQ(lastSynced(), Date{1}) << row.name;
    // These stops leave the state idle, whereas a listing that failed for lack of a connection
    // shows as not listed.
    EXPECT_EQ(catchUp->pass(), PasskeyPassState::idle()) << row.name << ": not counted";
  }

  // A token endpoint that cannot answer now lets the pass go on.
  signIn();
  sessions->tokenAnswer = TokenOutcome::temporarilyUnavailable();
  EXPECT_EQ(pass(), Outcome::finished);
}

TEST_F(CatchUpTest, PasskeysResetBeforeThePassOpensTheirSetStayClosed) {
  // The pass waits at the sighting, before it opens the credential set.
  devices->seenCalls.hold = true;
  auto passing = start([this] { return catchUp->afterSetup(); });
  drain();
  ASSERT_FALSE(passing.isFinished());
  run(appSession->signOut());
  devices->seenCalls.releaseAll();
  drain();
  EXPECT_EQ(run(passing.value()), Outcome::notRun);
  // Closed by the reset and not opened again: the set does nothing.
  const std::size_t listed = systemList->requests.size();
  run(passkeys->credentialSet().refill());
  // Comparing with the count taken just before the refill leaves out any requests made earlier in
  // the test.
  EXPECT_EQ(systemList->requests.size(), listed);
}

TEST_F(CatchUpTest, AnUnusableKeyEndsTheSessionAsAbsent) {
  sessions->held = SessionKey(SessionKey::Backing::software(Bytes(32, 0)));
  appDefaults->set("last-synced", PlistValue(Date{1}));
  EXPECT_EQ(pass(), Outcome::notRun);
  EXPECT_EQ(sessions->announced.back(), SessionEvent::ended(SessionEnd::absent));
  // The old date stays here, whereas catchUp->sessionEnded() clears it.
  EXPECT_EQ(lastSynced(), Date{1});
  EXPECT_EQ(catchUp->pass(), PasskeyPassState::idle());
  // The pass stopped before it asked the server for anything to list.
  EXPECT_TRUE(people->personAndListingCalls.empty());
}

TEST_F(CatchUpTest, OnePassAtATime) {
  holdPasses();
  auto first = start([this] { return catchUp->afterSetup(); });
  drain();
  EXPECT_EQ(catchUp->pass(), PasskeyPassState::listing());

  // The menu's try-again returns at once; setup's wait runs one more after.
  run(catchUp->run());
  auto afterSetup = start([this] { return catchUp->afterSetup(); });
  drain();
  // The first pass is still parked: run() added none, and the second afterSetup is waiting for its
  // turn.
  EXPECT_EQ(passes(), 1);
  releasePass();
  EXPECT_EQ(run(first.value()), Outcome::finished);
  // Releasing the first pass let the waiting call start its own, which now stands at the server in
  // turn.
  EXPECT_EQ(passes(), 2);
  releasePass();
  EXPECT_EQ(run(afterSetup.value()), Outcome::finished);
}

TEST_F(CatchUpTest, ARunningPassShowsItsRegistrationsAndObserversHearTheChanges) {
  people->personAndListings.setFallback([](const std::string&) {
    return PersonAndListing{ada(), wanting({"A", "B"})};
  });
  // Registrations stay open at the server, so the state can be read with both still under way.
  server->createCalls.hold = true;
  int signals = 0;
  // The closure reads the state only so that the read is observed; the value itself is not needed.
  const auto changes = observationChanges(io.get_executor(), [this] { (void)catchUp->pass(); });
  auto counting = start([changes, &signals]() -> asio::awaitable<void> {
    for (;;) {
      const auto change = co_await changes.next();
      if (!change) co_return;
      ++signals;
    }
  });
  drain();
  EXPECT_EQ(signals, 1) << "one signal at once";

  auto passing = start([this] { return catchUp->afterSetup(); });
  drain();
  // Kept in a local because get_if returns a pointer into it.
  const PasskeyPassState state = catchUp->pass();
  const auto* registering = std::get_if<PasskeyPassState::Registering>(&state.value);
  ASSERT_NE(registering, nullptr);
  // A and B are wanted and neither has been answered, which gives 0 of 2 done and two in progress.
  EXPECT_EQ(registering->progress, (PasskeyProgress{0, 2}));
  EXPECT_EQ(registering->registering.size(), 2u);
  EXPECT_GT(signals, 1);

  server->createCalls.releaseAll();
  drain();
  EXPECT_EQ(run(passing.value()), Outcome::finished);
  EXPECT_EQ(catchUp->pass(), PasskeyPassState::idle());
  const int heard = signals;
  counting.cancel();
  drain();
  // One signal came at once, at least one more by the time the registrations showed, and at least
  // one for the return to idle.
  EXPECT_GE(heard, 3);
}

TEST_F(CatchUpTest, SignsOfUseDuringAPassAreDroppedOrTakenUpOnce) {
  watch();
  EXPECT_EQ(passes(), 1) << "the opening pass";

  // Two signs while the signs' own pass runs: one more pass after it.
  holdPasses();
  // The loop that reads signs runs this pass itself, so it cannot read the next two signs until
  // the pass ends. The stream keeps one of them, and the count goes from 2 to 3 and not to 4.
  answer.yield({});
  drain();
  EXPECT_EQ(passes(), 2);
  answer.yield({});
  answer.yield({});
  drain();
  releasePass();
  EXPECT_EQ(passes(), 3);
  releasePass();
  EXPECT_EQ(passes(), 3);

  // A sign while a daily pass runs is gone with it.
  clock->advance(day);
  EXPECT_EQ(passes(), 4);
  EXPECT_EQ(renewals().back(), false) << "a daily pass";
  // The daily pass belongs to the timer, so the loop for signs is free to read this one at once,
  // finds a pass running and drops it.
  answer.yield({});
  drain();
  releasePass();
  EXPECT_EQ(passes(), 4);
  // A new day, but only a sign of use reports the sighting.
  EXPECT_EQ(devices->sightings.size(), 1u);
  answer.yield({});
  drain();
  releasePass();
  EXPECT_EQ(passes(), 5);
  EXPECT_EQ(devices->sightings.size(), 2u);
}

TEST_F(CatchUpTest, ASignDuringTheOpeningPassMakesOneMorePassAfterIt) {
  // The loops start only once the opening pass has ended, so the newest sign
  // that came meanwhile waits in its stream and finds no pass running.
  holdPasses();
  watch();
  EXPECT_EQ(passes(), 1);
  answer.yield({});
  answer.yield({});
  wake.yield({});
  drain();
  releasePass();
  // The two signs left one in the stream, which started this pass. The waiting wake started none.
  EXPECT_EQ(passes(), 2);
  releasePass();
  EXPECT_EQ(passes(), 2) << "the wake came less than a day after the opening pass";
}

TEST_F(CatchUpTest, AWakeBeforeTheDayIsDroppedAndTheTimerComesAtTheDay) {
  watch();
  clock->advance(23 * hour);
  wake.yield({});
  drain();
  EXPECT_EQ(passes(), 1);
  clock->advance(hour);
  EXPECT_EQ(passes(), 2);
  // The opening pass counts its refreshes as renewals and the daily pass does not.
  EXPECT_EQ(renewals(), (std::vector<bool>{true, false}));

  // The day restarts when a pass starts: a sign of use at 30 h moves the
  // timer to 54 h.
  clock->advance(6 * hour);
  answer.yield({});
  drain();
  EXPECT_EQ(passes(), 3);
  // 30 h plus 23 h is 53 h, so the 48 h mark, a day after the second pass, has gone by without a
  // pass.
  clock->advance(day - hour);
  EXPECT_EQ(passes(), 3);
  clock->advance(hour);
  EXPECT_EQ(passes(), 4);
}

TEST_F(CatchUpTest, AfterThreeDaysAsleepTheWakeStartsOneDailyPassAtOnce) {
  watch();
  clock->sleepMachine(3 * day);
  wake.yield({});
  // The wake and the overdue timer are both due now, yet the count goes only from 1 to 2.
  // Whichever comes second finds that a pass has just started, and the three missed days are not
  // made up one by one.
  clock->advance(0);
  EXPECT_EQ(passes(), 2);
  EXPECT_EQ(renewals(), (std::vector<bool>{true, false}));
  // The overdue timer found the wake's pass and waits a day from it.
  clock->advance(day - 1);
  EXPECT_EQ(passes(), 2);
  clock->advance(1);
  EXPECT_EQ(passes(), 3);
}

TEST_F(CatchUpTest, TheWatchEndsWhenCancelled) {
  watch();
  watching.cancel();
  drain();
  EXPECT_TRUE(watching.isFinished());
  // A timer left sleeping on the clock would show that the daily loop outlived the watch.
  EXPECT_EQ(clock->sleeperCount(), 0u);
  // An empty task tells the destructor that there is nothing left to cancel.
  watching = {};
}

}  // namespace
}  // namespace kavori
