/*
 * Checks how the app follows the beginnings and ends of its session: which setup state is written,
 * when the passkeys are reset, and how such work is kept in order. The session owner is a double
 * that announces events; the watch takes them up and handles them on a lane that runs one
 * operation at a time. Because an announced event is handled when the executor is drained, a test
 * can change the store in between and so choose what the handler finds. Results are read from the
 * setup memory, the passkeys' count of closes, the recorded facts and the journal.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppCoreFixture.hpp"
#include "MacCore/AppSession.hpp"

namespace kavori {
namespace {

using namespace kavori::testing;

class AppSessionTest : public AppCoreTest {
 public:
  // Runs the session watch as the run loop does, counting the `changed`
  // calls.
  void watch() {
    // The task is kept in the fixture, because the watch goes on waiting for events for the rest
    // of the test.
    watching = start([this] {
      auto changed = [this]() -> asio::awaitable<void> {
        ++changes;
        co_return;
      };
      return appSession->watch(*catchUp, changed);
    });
    // Lets the watch get as far as waiting for events before the test announces one.
    drain();
  }
  // Something the passes must forget at a session end.
  void noteASync() { appDefaults->set("last-synced", PlistValue(Date{700000000})); }
  bool syncForgotten() const { return !appDefaults->object("last-synced"); }

  Task<void> watching;
  int changes = 0;
};

TEST_F(AppSessionTest, EveryEventWritesTheSetupStateByWhatIsHeldAfterIt) {
  enum class After { absent, held, unreadable };
  struct Row {
    std::optional<SessionEnd> ended;  // nothing: began
    SetupState before;
    After after;
    SetupState expected;
  };
  using S = SetupState;
  // The outcome depends on the event, the state before and what the store holds once the event is
  // handled. A rejected session that leaves none held turns setUp into sessionEnded, but leaves
  // notSetUp as it is; with a newer session held, even a sign-out leaves setUp alone.
  const std::vector<Row> rows = {
      {std::nullopt, S::notSetUp, After::held, S::setUp},
      {std::nullopt, S::sessionEnded, After::held, S::setUp},
      {SessionEnd::signedOut, S::setUp, After::absent, S::notSetUp},
      {SessionEnd::signedOut, S::sessionEnded, After::absent, S::notSetUp},
      {SessionEnd::discarded, S::setUp, After::absent, S::notSetUp},
      {SessionEnd::rejected, S::setUp, After::absent, S::sessionEnded},
      {SessionEnd::absent, S::setUp, After::absent, S::sessionEnded},
      // Only a Mac that was set up has lost its session.
      {SessionEnd::rejected, S::notSetUp, After::absent, S::notSetUp},
      {SessionEnd::absent, S::notSetUp, After::absent, S::notSetUp},
      {SessionEnd::absent, S::sessionEnded, After::absent, S::sessionEnded},
      // A newer session held, or a store that cannot be read: left alone.
      {SessionEnd::signedOut, S::setUp, After::held, S::setUp},
      {SessionEnd::rejected, S::setUp, After::held, S::setUp},
      {SessionEnd::signedOut, S::setUp, After::unreadable, S::setUp},
      {SessionEnd::rejected, S::setUp, After::unreadable, S::setUp},
      {SessionEnd::discarded, S::notSetUp, After::unreadable, S::notSetUp},
  };
  watch();
  for (const auto& row : rows) {
    const std::string name = (row.ended ? std::string(rawValue(*row.ended)) : "began") + " from " +
                             std::string(rawValue(row.before)) + ", then " +
                             (row.after == After::held     ? "held"
                              : row.after == After::absent ? "absent"
                                                           : "unreadable");
    memory->state = row.before;
    sessions->readFailure = nullptr;
    // Gives the row a session to end, also after a row that left none.
    sessions->held = SessionKey::mint(false);
    noteASync();
    // Closes and changes add up over the rows, so each row compares with the counts before it.
    const std::int64_t closes = passkeys->closes();
    const int changesBefore = changes;

    if (row.ended) {
      sessions->close(*row.ended);
    } else {
      sessions->beginElsewhere(SessionKey::mint(false));
    }
    // Set after the event is announced and before the drain, so this is the store as the handler
    // meets it. The absent rows need no step here, since the close has already left nothing held.
    if (row.after == After::held) sessions->held = SessionKey::mint(false);
    if (row.after == After::unreadable) {
      sessions->readFailure = std::make_exception_ptr(SessionReadFailure());
    }
    drain();

    EXPECT_EQ(memory->state, row.expected) << name;
    // A reset needs both an end and an empty store. A beginning, or an end while a session is held
    // or may be held, must leave the passkeys and the last sync alone.
    const bool resets = row.ended && row.after == After::absent;
    EXPECT_EQ(passkeys->closes(), closes + (resets ? 1 : 0)) << name;
    EXPECT_EQ(syncForgotten(), resets) << name;
    // The callback comes once for an event, even when the event changes nothing else.
    EXPECT_EQ(changes, changesBefore + 1) << name;
  }
  // The fact of every end, also of those left alone.
  EXPECT_EQ(sessionEndFacts().size(), rows.size() - 2);
}

TEST_F(AppSessionTest, AnEndResetsThePasskeysAndTheFactComesFirst) {
  const auto begun = signIn();
  // The person's listings want two passkeys, so the pass below makes two keys, and the reset has
  // something to remove.
  people->personAndListings.setFallback([](const std::string&) {
    return PersonAndListing{ada(), wanting({"A", "B"})};
  });
  EXPECT_EQ(run(catchUp->afterSetup()), PasskeyPassOutcome::finished);
  ASSERT_EQ(keys->keys.size(), 2u);
  ASSERT_TRUE(passkeys->profile());
  watch();

  // The lane waits on something else, so the fact is seen before the end is
  // handled.
  auto held = [this]() -> asio::awaitable<void> { co_await sessions->signOutCalls.pass(); };
  sessions->signOutCalls.hold = true;
  const auto blocker = start([this, held] { return appSession->inLane(held); });
  drain();
  // The end is announced while the lane is taken. Its fact must not wait for the lane, whereas the
  // reset must, or it would run in the middle of another operation.
  sessions->close(SessionEnd::rejected);
  drain();
  EXPECT_EQ(sessionEndFacts(),
            (std::vector<DeviceFact>{DeviceFact::sessionEnded(SessionEnd::rejected)}));
  EXPECT_EQ(keys->keys.size(), 2u) << "handled on the lane, after the operation before it";

  sessions->signOutCalls.releaseAll();
  drain();
  EXPECT_TRUE(begun->isEnded());
  // The reset reaches everything made from the session: the keys, the credential rows and the
  // profile.
  EXPECT_TRUE(keys->keys.empty());
  EXPECT_TRUE(rows->rows.credentials.empty());
  EXPECT_EQ(passkeys->profile(), std::nullopt);
  EXPECT_EQ(passkeys->closes(), 1);
}

TEST_F(AppSessionTest, TwoEndsInARowAreHandledInOrder) {
  memory->state = SetupState::setUp;
  watch();
  // All four events are announced before any is handled, so the store is already empty when the
  // first one is. The beginnings still write setUp, and each end writes the state for its own
  // reason, so no event may be dropped or merged with another.
  sessions->beginElsewhere(SessionKey::mint(false));
  sessions->close(SessionEnd::rejected);
  sessions->beginElsewhere(SessionKey::mint(false));
  sessions->close(SessionEnd::signedOut);
  drain();
  EXPECT_EQ(memory->writes, (std::vector<SetupState>{SetupState::setUp, SetupState::sessionEnded,
                                                     SetupState::setUp, SetupState::notSetUp}));
  EXPECT_EQ(passkeys->closes(), 2);
}

TEST_F(AppSessionTest, LaneOperationsRunOneAfterAnotherInTheOrderQueued) {
  std::vector<std::string> order;
  HeldCalls first;
  first.hold = true;
  // Builds an operation that notes its start and end, waits at the gate if it has one, and returns
  // the length of the list at its end.
  auto operation = [&order](std::string name, HeldCalls* gate) {
    return [&order, name, gate]() -> asio::awaitable<int> {
      order.push_back(name + " starts");
      if (gate) co_await gate->pass();
      order.push_back(name + " ends");
      co_return static_cast<int>(order.size());
    };
  };
  auto a = start([&] { return appSession->inLane(operation("a", &first)); });
  auto b = start([&] { return appSession->inLane(operation("b", nullptr)); });
  // Whoever queued the third is cancelled: the operation runs all the same.
  auto c = start([&] { return appSession->inLane(operation("c", nullptr)); });
  // Drained first, so that the third operation is in the queue by the time its caller is
  // cancelled.
  drain();
  c.cancel();
  drain();
  // With the first operation held at its gate, neither of the others may have started.
  EXPECT_EQ(order, (std::vector<std::string>{"a starts"}));

  first.releaseAll();
  drain();
  EXPECT_EQ(order, (std::vector<std::string>{"a starts", "a ends", "b starts", "b ends", "c starts",
                                             "c ends"}));
  // The results show that each caller gets its own operation's value: two entries exist when the
  // first ends, four after the second and six after the third, although that caller was cancelled.
  EXPECT_EQ(run(a.value()), 2);
  EXPECT_EQ(run(b.value()), 4);
  EXPECT_EQ(run(c.value()), 6);

  // A failed operation fails its caller only; the lane goes on.
  auto failing = []() -> asio::awaitable<void> {
    // The co_return below makes this a coroutine, so the exception comes when the lane awaits it
    // and not when the lambda is called.
    throw std::runtime_error("failed");
    co_return;
  };
  EXPECT_THROW(run(appSession->inLane(failing)), std::runtime_error);
  // The failed operation notes nothing, so the six entries from before and the two of this one
  // make eight.
  EXPECT_EQ(run(appSession->inLane(operation("d", nullptr))), 8);
}

TEST_F(AppSessionTest, TheRejectedSessionEndsAndItsNoteGoesUnlessAnotherCameMeanwhile) {
  // No note: nothing reaches the owner.
  run(appSession->endRejectedSession());
  EXPECT_TRUE(journal.empty());

  signIn();
  const std::string rejected = heldThumbprint();
  rejectedNote.leave(rejected);
  run(appSession->endRejectedSession());
  // The owner is told which session was rejected by the thumbprint in the note, so that it need
  // not end whichever one it happens to hold.
  EXPECT_EQ(journal.back(), "reject " + rejected);
  EXPECT_FALSE(sessions->held);
  EXPECT_EQ(rejectedNote.session(), std::nullopt);

  // The extension notes a second session while the first is being ended:
  // the second note stays for the next call.
  rejectedNote.leave("first");
  // Holds the rejection open, so that the note can be replaced while it is under way.
  sessions->rejectCalls.hold = true;
  auto ending = start([this] { return appSession->endRejectedSession(); });
  drain();
  // Clearing the note without comparing it with the session just ended would lose this one.
  rejectedNote.leave("second");
  sessions->rejectCalls.releaseAll();
  drain();
  EXPECT_TRUE(ending.isFinished());
  EXPECT_EQ(rejectedNote.session(), "second");

  // A rejection that fails leaves the note to be tried again.
  sessions->rejectCalls.hold = false;
  sessions->rejectFailure = std::make_exception_ptr(SessionReadFailure());
  run(appSession->endRejectedSession());
  EXPECT_EQ(rejectedNote.session(), "second");
  sessions->rejectFailure = nullptr;
  run(appSession->endRejectedSession());
  EXPECT_EQ(rejectedNote.session(), std::nullopt) << "not held, but asked without failure";
}

TEST_F(AppSessionTest, EndingASessionResetsAndSignsOutOnlyWhatMayBeHeld) {
  // Nothing held: the passkeys are reset, nobody is signed out.
  run(appSession->signOut());
  // The reset does not depend on a session: the count goes up with each of the three sign-outs in
  // this test.
  EXPECT_EQ(passkeys->closes(), 1);
  EXPECT_TRUE(journal.empty());

  // A store that cannot be read may hold one: signed out.
  sessions->readFailure = std::make_exception_ptr(SessionReadFailure());
  run(appSession->signOut());
  EXPECT_EQ(passkeys->closes(), 2);
  EXPECT_EQ(journal, (std::vector<std::string>{"signOut"}));

  signIn();
  run(appSession->signOut());
  EXPECT_EQ(passkeys->closes(), 3);
  EXPECT_FALSE(sessions->held);
}

TEST_F(AppSessionTest, ABeginOpensTheCredentialSetOnlyWhenTheSessionIsStored) {
  sessions->beginFailure = std::make_exception_ptr(SessionBeginFailure());
  const SessionKey key = SessionKey::mint(false);
  // The result is a variant, so a session that could not be stored comes back as a value and not
  // as an exception.
  AppSession::Begun begun = run(appSession->begin(Session("a", "r", Date{1e9}, "s", key, Date{0})));
  EXPECT_TRUE(std::holds_alternative<SessionBeginFailure>(begun));
  // A pass on a closed set gives nothing. The same key is used for both attempts, so the different
  // outcome below comes from the storing.
  EXPECT_EQ(run(passkeys->credentialSet().runPass(ada(), wanting({}), key.thumbprint())),
            std::nullopt)
      << "the set stays closed";

  sessions->beginFailure = nullptr;
  begun = run(appSession->begin(Session("a", "r", Date{1e9}, "s", key, Date{0})));
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<BegunSession>>(begun));
  EXPECT_NE(run(passkeys->credentialSet().runPass(ada(), wanting({}), key.thumbprint())),
            std::nullopt);
}

TEST_F(AppSessionTest, ADiscardGivesUpTheBegunSessionUnlessAnotherIsHeldByThen) {
  // Runs the discard as a lane operation, where it takes its turn with the ends that the watch
  // handles. The closure holds its own reference to the begun session.
  auto discard = [this](std::shared_ptr<BegunSession> begun) {
    AppSession* const app = appSession.get();
    auto giveUp = [app, begun] { return app->discard(begun); };
    run(appSession->inLane(giveUp));
  };
  watch();
  const auto begun = signIn();
  discard(begun);
  drain();
  EXPECT_TRUE(begun->isEnded());
  EXPECT_EQ(sessions->announced.back(), SessionEvent::ended(SessionEnd::discarded));
  EXPECT_EQ(memory->state, SetupState::notSetUp);
  EXPECT_EQ(passkeys->closes(), 2) << "reset by the discard and by the end";

  // Ended already, and the person signed in again meanwhile: nothing.
  const auto older = signIn();
  sessions->close(SessionEnd::signedOut);
  sessions->beginElsewhere(SessionKey::mint(false));
  // The sign-out and the new beginning are handled first, so the count taken next covers them and
  // any further close would come from the discard.
  drain();
  const std::int64_t closes = passkeys->closes();
  discard(older);
  // A reset here would take away the passkeys of the session the person has since begun.
  EXPECT_EQ(passkeys->closes(), closes);
  EXPECT_TRUE(sessions->held);

  // Ended already and nothing held: reset again.
  const auto lost = signIn();
  sessions->close(SessionEnd::rejected);
  drain();
  discard(lost);
  // One close comes from the rejected end handled by the watch, the other from the discard, which
  // finds nothing held.
  EXPECT_EQ(passkeys->closes(), closes + 2);
}

}  // namespace
}  // namespace kavori
