#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "MacCore/ProviderRequests.hpp"
#include "ProviderFixture.hpp"
#include "platform/Error.hpp"
#include "platform/LocalAuthentication.hpp"
#include "platform/Observation.hpp"
#include "testing/ChildProcess.hpp"

namespace kavori {
namespace {

using Reason = ProviderRequestEnd::Reason;

std::string describe(const ProviderStep& step) {
  switch (step.kind()) {
    case ProviderStep::Case::noPasskey:
      return "noPasskey " + step.rpId().value_or("?");
    case ProviderStep::Case::signingIn:
      return "signingIn";
    case ProviderStep::Case::noSession:
      return "noSession";
    case ProviderStep::Case::setupUnavailable:
      return "setupUnavailable";
  }
  return "?";
}

std::string describe(const ProviderRequestEnd& end) {
  if (end.assertion()) return "completed";
  switch (*end.reason()) {
    case Reason::userCanceled:
      return "cancelled userCanceled";
    case Reason::failed:
      return "cancelled failed";
    case Reason::credentialIdentityNotFound:
      return "cancelled credentialIdentityNotFound";
    case Reason::userInteractionRequired:
      return "cancelled userInteractionRequired";
  }
  return "?";
}

// What the state machine shows from outside: whether a request is open, the
// view's three values, and whether the lock file is held.
struct State {
  bool open;
  std::string step;
  bool choice;
  bool openingSetup;
  bool lockHeld;

  bool operator==(const State&) const = default;
};

void PrintTo(const State& s, std::ostream* os) {
  *os << (s.open ? "open" : "idle") << ", " << s.step << (s.choice ? ", choice" : "")
      << (s.openingSetup ? ", opening setup" : "") << (s.lockHeld ? ", lock held" : ", lock free");
}

// The provider's rig with the request state machine over it, a lock file in
// a temporary container and an end function that records every end.
struct RequestsRig : ProviderRig {
  RequestsRig() = default;
  RequestsRig(const RequestsRig&) = delete;
  RequestsRig& operator=(const RequestsRig&) = delete;
  // Lets every held call go and waits for every task, so nothing is left
  // suspended on the rig.
  ~RequestsRig() {
    for (testing::HeldCalls* gate : gates()) {
      gate->hold = false;
      gate->releaseAll();
    }
    requests->abandon();
    runUntil([this] {
      return (!task || task.isFinished()) && (!first || first.isFinished()) &&
             (!opening || opening.isFinished());
    });
  }

  std::vector<testing::HeldCalls*> gates() {
    return {&session->thumbprintCalls,
            &session->renewalCalls,
            &authenticator->calls,
            &rows->calls,
            &keys->lookups,
            &keys->signings,
            &sends,
            &app->openings};
  }

  void answer(PasskeyAssertionRequest request = anyOf()) {
    task = requests->answer(std::move(request));
  }
  void finishAnswer() {
    runUntil([this] { return task.isFinished(); });
  }
  void setUp() {
    opening = Task<void>::spawn(io.get_executor(), [this] { return requests->setUp(); });
  }
  void finishSetUp() {
    runUntil([this] { return opening.isFinished(); });
  }
  // Holds the next calls at `gate` and waits until one arrives.
  void waitAt(testing::HeldCalls& gate) {
    gate.hold = true;
    runUntil([&gate] { return gate.waiting() > 0; });
  }

  State state() const {
    return State{requests->hasOpenRequest(), describe(requests->step()),
                 requests->choice().has_value(), requests->openingSetup(), lock.isHeld()};
  }

  testing::TempDir container;
  PasskeyAssertionLock lock = PasskeyAssertionLock::inAppGroupContainer(container.path());
  std::vector<std::string> ends;
  std::function<void(const ProviderRequestEnd&)> onEnd;
  std::shared_ptr<ProviderRequests> requests = ProviderRequests::create(
      makeProvider(), app, lock,
      [this](const ProviderRequestEnd& end) {
        ends.push_back(describe(end));
        journal.push_back("end " + describe(end));
        if (onEnd) onEnd(end);
      },
      io.get_executor(), random);
  Task<void> task;
  Task<void> first;
  Task<void> opening;
};

// How each state of a request is reached.
void answering(RequestsRig& r) {
  r.store({rowOf(1)});
  r.session->thumbprintCalls.hold = true;
  r.answer();
  r.runUntil([&r] { return r.session->thumbprintCalls.waiting() == 1; });
  r.session->thumbprintCalls.hold = false;
}
void answeringForTwo(RequestsRig& r) {
  answering(r);
  r.store({rowOf(1, "Acme"), rowOf(2, "Globex")});
}
void choosing(RequestsRig& r) {
  r.store({rowOf(1, "Acme"), rowOf(2, "Globex")});
  r.answer();
  r.runUntil([&r] { return r.requests->choice().has_value(); });
}
void noPasskey(RequestsRig& r) {
  r.answer();
  r.finishAnswer();
}
void signedOut(RequestsRig& r) {
  r.session->held = std::nullopt;
  r.answer();
  r.finishAnswer();
}
void openingSetup(RequestsRig& r) {
  signedOut(r);
  r.app->openings.hold = true;
  r.setUp();
  r.runUntil([&r] { return r.app->openings.waiting() == 1; });
}
void setupUnavailable(RequestsRig& r) {
  signedOut(r);
  r.app->opens = false;
  r.setUp();
  r.finishSetUp();
}
// A request replaced by a second one while the first was still reading the
// session; both wait there.
void answeringReplaced(RequestsRig& r) {
  r.store({rowOf(1)});
  r.session->thumbprintCalls.hold = true;
  r.answer();
  r.first = r.task;
  r.runUntil([&r] { return r.session->thumbprintCalls.waiting() == 1; });
  r.answer();
  r.runUntil([&r] { return r.session->thumbprintCalls.waiting() == 2; });
}

// Releases the held session read and waits for the answer.
void letTheAnswerCome(RequestsRig& r) {
  r.session->thumbprintCalls.releaseAll();
  r.finishAnswer();
}

const State idle{false, "signingIn", false, false, false};
State idleAfter(const std::string& step) {
  return State{false, step, false, false, false};
}
State open(const std::string& step, bool choice = false, bool opening = false) {
  return State{true, step, choice, opening, true};
}

TEST(ProviderRequestsTest, EveryTransition) {
  using Act = std::function<void(RequestsRig&)>;
  struct Transition {
    const char* from;
    Act reach;
    const char* event;
    Act act;
    State to;
    std::vector<std::string> ends;
  };
  const Act nothing = [](RequestsRig&) {};
  const Act answerAgain = [](RequestsRig& r) {
    r.session->thumbprintCalls.hold = true;
    r.answer();
  };
  const Act refuse = [](RequestsRig& r) { r.requests->refuse(Reason::userInteractionRequired); };
  const Act abandon = [](RequestsRig& r) { r.requests->abandon(); };
  const Act dismiss = [](RequestsRig& r) { r.requests->dismiss(); };
  const Act pickSecond = [](RequestsRig& r) {
    const ProviderChoice choice = *r.requests->choice();
    r.requests->choose(choice.identities[1], choice);
  };
  const Act holdSetUp = [](RequestsRig& r) {
    r.app->openings.hold = true;
    r.setUp();
    r.runUntil([&r] { return r.app->openings.waiting() == 1; });
  };
  const std::string refused = "cancelled userInteractionRequired";
  const std::string userCanceled = "cancelled userCanceled";

  const std::vector<Transition> transitions{
      {"idle", nothing, "answer", answerAgain, open("signingIn"), {}},
      {"answering", answering, "answer", answerAgain, open("signingIn"), {}},
      {"choosing", choosing, "answer", answerAgain, open("signingIn"), {}},
      {"no passkey", noPasskey, "answer", answerAgain, open("signingIn"), {}},
      {"idle", nothing, "refuse", refuse, idle, {refused}},
      {"answering", answering, "refuse", refuse, idle, {refused}},
      {"choosing", choosing, "refuse", refuse, idle, {refused}},
      {"signed out", signedOut, "refuse", refuse, idleAfter("noSession"), {refused}},
      {"answering", answering, "abandon", abandon, idle, {}},
      {"choosing", choosing, "abandon", abandon, idle, {}},
      {"no passkey", noPasskey, "abandon", abandon, idleAfter("noPasskey " + rp), {}},
      {"idle", nothing, "dismiss", dismiss, idle, {}},
      {"answering", answering, "dismiss", dismiss, idle, {userCanceled}},
      {"choosing", choosing, "dismiss", dismiss, idle, {userCanceled}},
      {"signed out", signedOut, "dismiss", dismiss, idleAfter("noSession"), {userCanceled}},
      {"opening setup", openingSetup, "dismiss", dismiss, idleAfter("noSession"), {userCanceled}},
      {"no passkey",
       noPasskey,
       "dismiss",
       dismiss,
       idleAfter("noPasskey " + rp),
       {"cancelled credentialIdentityNotFound"}},
      {"setup unavailable",
       setupUnavailable,
       "dismiss",
       dismiss,
       idleAfter("setupUnavailable"),
       {"cancelled failed"}},
      {"answering (two Orbadges)",
       answeringForTwo,
       "the provider asks the person",
       [](RequestsRig& r) {
         r.session->thumbprintCalls.releaseAll();
         r.runUntil([&r] { return r.requests->choice().has_value(); });
       },
       open("signingIn", true),
       {}},
      {"choosing",
       choosing,
       "the person picks an offered identity",
       pickSecond,
       open("signingIn"),
       {}},
      {"choosing",
       choosing,
       "a pick from an earlier request's choice",
       [](RequestsRig& r) {
         ProviderChoice earlier = *r.requests->choice();
         earlier.request = UUID{};
         r.requests->choose(earlier.identities[1], earlier);
       },
       open("signingIn", true),
       {}},
      {"choosing",
       choosing,
       "a pick of an identity that was not offered",
       [](RequestsRig& r) {
         const ProviderChoice choice = *r.requests->choice();
         ProviderIdentity other = choice.identities[1];
         other.email = "someone@globex.example";
         r.requests->choose(other, choice);
       },
       open("signingIn", true),
       {}},
      {"choosing",
       choosing,
       "the waiting task is cancelled",
       [](RequestsRig& r) {
         r.task.cancel();
         r.runUntil([&r] { return !r.requests->hasOpenRequest(); });
       },
       idle,
       {userCanceled}},
      {"answering", answering, "the answer: signed", letTheAnswerCome, idle, {"completed"}},
      {"answering",
       answering,
       "the answer: no passkey",
       [](RequestsRig& r) {
         r.store({});
         letTheAnswerCome(r);
       },
       open("noPasskey " + rp),
       {}},
      {"answering",
       answering,
       "the answer: no session",
       [](RequestsRig& r) {
         r.session->held = std::nullopt;
         letTheAnswerCome(r);
       },
       open("noSession"),
       {}},
      {"answering",
       answering,
       "the answer: cancelled",
       [](RequestsRig& r) {
         r.keys->signFailure =
             std::make_exception_ptr(PlatformError(LAError::domain, LAError::userCancel));
         letTheAnswerCome(r);
       },
       idle,
       {userCanceled}},
      {"answering",
       answering,
       "the answer: failed",
       [](RequestsRig& r) {
         r.authenticator->lock = DeviceLock::missing(std::nullopt);
         letTheAnswerCome(r);
       },
       idle,
       {"cancelled failed"}},
      {"answering (replaced)",
       answeringReplaced,
       "the replaced request's answer",
       [](RequestsRig& r) {
         r.session->thumbprintCalls.hold = false;
         r.session->thumbprintCalls.releaseOne();
         r.runUntil([&r] { return r.first.isFinished(); });
       },
       open("signingIn"),
       {}},
      {"signed out", signedOut, "set up", holdSetUp, open("noSession", false, true), {}},
      {"no passkey", noPasskey, "set up", holdSetUp, open("noPasskey " + rp, false, true), {}},
      {"opening setup",
       openingSetup,
       "the app opened",
       [](RequestsRig& r) {
         r.app->openings.releaseAll();
         r.finishSetUp();
       },
       idleAfter("noSession"),
       {userCanceled}},
      {"opening setup",
       openingSetup,
       "the app did not open",
       [](RequestsRig& r) {
         r.app->opens = false;
         r.app->openings.releaseAll();
         r.finishSetUp();
       },
       open("setupUnavailable"),
       {}},
      {"opening setup",
       openingSetup,
       "set up again",
       holdSetUp,
       open("noSession", false, true),
       {}},
  };

  for (const Transition& t : transitions) {
    SCOPED_TRACE(std::string(t.from) + " -> " + t.event);
    RequestsRig rig;
    t.reach(rig);
    const std::size_t endsBefore = rig.ends.size();

    t.act(rig);

    EXPECT_EQ(rig.state(), t.to);
    EXPECT_EQ(std::vector<std::string>(rig.ends.begin() + endsBefore, rig.ends.end()), t.ends);
  }
}

TEST(ProviderRequestsTest, TwoAnswersInARowEndOnlyTheSecond) {
  RequestsRig rig;
  answeringReplaced(rig);
  EXPECT_TRUE(rig.first.isCancelled());
  rig.session->thumbprintCalls.hold = false;
  rig.session->thumbprintCalls.releaseAll();
  rig.runUntil([&rig] { return rig.first.isFinished() && rig.task.isFinished(); });

  EXPECT_EQ(rig.ends, std::vector<std::string>{"completed"});
  // Both answers were worked out and posted; only the second was taken.
  EXPECT_EQ(std::count(rig.journal.begin(), rig.journal.end(), "answered"), 2);
  EXPECT_FALSE(rig.lock.isHeld());
}

TEST(ProviderRequestsTest, DismissingDuringTheChoiceEndsOnceAndWithdrawsIt) {
  RequestsRig rig;
  choosing(rig);
  rig.requests->dismiss();
  EXPECT_EQ(rig.ends, std::vector<std::string>{"cancelled userCanceled"});
  EXPECT_FALSE(rig.requests->choice().has_value());
  rig.finishAnswer();

  // The provider's choice failed with a cancellation, so it answered
  // cancelled; that answer found no request.
  EXPECT_EQ(rig.outcomes().back(), "run cancelled");
  EXPECT_EQ(rig.ends, std::vector<std::string>{"cancelled userCanceled"});
  EXPECT_EQ(rig.keys->signatures, 0);
  EXPECT_FALSE(rig.lock.isHeld());
}

TEST(ProviderRequestsTest, AStalePickChangesNothingAndTheRightOneSigns) {
  RequestsRig rig;
  choosing(rig);
  ProviderChoice earlier = *rig.requests->choice();
  earlier.request = UUID{};
  rig.requests->choose(earlier.identities[1], earlier);
  rig.runUntil([&rig] { return rig.requests->choice().has_value(); });
  EXPECT_EQ(rig.keys->signatures, 0);

  const ProviderChoice current = *rig.requests->choice();
  rig.requests->choose(current.identities[1], current);
  rig.finishAnswer();

  EXPECT_EQ(rig.ends, std::vector<std::string>{"completed"});
  EXPECT_EQ(rig.keys->signatures, 1);
}

TEST(ProviderRequestsTest, TheChoiceOffersTheProvidersIdentitiesForTheOpenRequest) {
  RequestsRig rig;
  choosing(rig);
  const ProviderChoice& choice = *rig.requests->choice();
  EXPECT_EQ(choice.rpId, rp);
  ASSERT_EQ(choice.identities.size(), 2u);
  EXPECT_EQ(choice.identities[0].id, credentialOf(1));
  EXPECT_EQ(choice.identities[1].organization, "Globex");
}

TEST(ProviderRequestsTest, SetUpPressedTwiceOpensTheAppOnce) {
  RequestsRig rig;
  openingSetup(rig);
  Task<void> second =
      Task<void>::spawn(rig.io.get_executor(), [&rig] { return rig.requests->setUp(); });
  rig.runUntil([&second] { return second.isFinished(); });
  rig.app->openings.releaseAll();
  rig.finishSetUp();

  EXPECT_EQ(std::count(rig.journal.begin(), rig.journal.end(), "open to set up"), 1);
  EXPECT_EQ(rig.ends, std::vector<std::string>{"cancelled userCanceled"});
}

TEST(ProviderRequestsTest, AnAppThatOpensAfterTheDismissalSendsNoSecondEnd) {
  RequestsRig rig;
  openingSetup(rig);
  rig.requests->dismiss();
  EXPECT_FALSE(rig.requests->openingSetup());
  rig.app->openings.releaseAll();
  rig.finishSetUp();

  EXPECT_EQ(rig.ends, std::vector<std::string>{"cancelled userCanceled"});
  EXPECT_FALSE(rig.requests->openingSetup());
}

// The caller of setUp went away before the app answered: the button works
// again and the request stays as it was.
TEST(ProviderRequestsTest, ACancelledSetUpLeavesTheRequestOpenAndTheButtonEnabled) {
  RequestsRig rig;
  signedOut(rig);
  rig.app->openings.hold = true;
  rig.app->openings.cancellable = true;
  rig.setUp();
  rig.runUntil([&rig] { return rig.app->openings.waiting() == 1; });
  rig.opening.cancel();
  rig.finishSetUp();

  EXPECT_EQ(rig.state(), open("noSession"));
  EXPECT_TRUE(rig.ends.empty());
}

TEST(ProviderRequestsTest, WhileNoPasskeyWaitsAnotherProcessFindsTheLockHeld) {
  RequestsRig rig;
  noPasskey(rig);
  const auto probe = [&rig] {
    testing::ChildProcess elsewhere(testing::testChildProgram(),
                                    {"probe", rig.lock.file().string()});
    return elsewhere.readLine().value_or("no answer");
  };
  ASSERT_EQ(rig.requests->step(), ProviderStep::noPasskey(rp));
  EXPECT_EQ(probe(), "held");

  rig.requests->dismiss();
  EXPECT_EQ(probe(), "free");
}

TEST(ProviderRequestsTest, AfterASignatureTheEndComesFirstAndTheTaskCoversTheRest) {
  RequestsRig rig;
  rig.store({rowOf(1)});
  bool finishedAtEnd = true;
  rig.onEnd = [&rig, &finishedAtEnd](const ProviderRequestEnd&) {
    finishedAtEnd = rig.task.isFinished();
  };
  rig.answer();
  rig.finishAnswer();

  EXPECT_FALSE(finishedAtEnd);
  EXPECT_EQ(rig.journal, (std::vector<std::string>{"end completed", "send", "answered",
                                                   "renew session-S", "send"}));
}

TEST(ProviderRequestsTest, RefusingWithoutARequestSendsOneEnd) {
  RequestsRig rig;
  rig.requests->refuse(Reason::failed);
  rig.requests->dismiss();
  EXPECT_EQ(rig.ends, std::vector<std::string>{"cancelled failed"});
}

TEST(ProviderRequestsTest, DismissingAfterTheEndSendsNothing) {
  RequestsRig rig;
  rig.store({rowOf(1)});
  rig.answer();
  rig.finishAnswer();
  rig.requests->dismiss();
  EXPECT_EQ(rig.ends, std::vector<std::string>{"completed"});
}

TEST(ProviderRequestsTest, ALockFileThatCannotBeOpenedDoesNotStopTheAnswer) {
  RequestsRig rig;
  rig.store({rowOf(1)});
  std::vector<std::string> ends;
  auto requests = ProviderRequests::create(
      rig.makeProvider(), rig.app,
      PasskeyAssertionLock(rig.container.path() / "gone" / "assertion.lock"),
      [&ends](const ProviderRequestEnd& end) { ends.push_back(describe(end)); },
      rig.io.get_executor(), rig.random);
  Task<void> task = requests->answer(anyOf());
  rig.runUntil([&task] { return task.isFinished(); });
  EXPECT_EQ(ends, std::vector<std::string>{"completed"});
}

// An end function that starts the next request at once: that request keeps
// its own lock, and the ended one's is released.
TEST(ProviderRequestsTest, ARequestOpenedFromTheEndKeepsItsLock) {
  RequestsRig rig;
  rig.store({rowOf(1)});
  bool again = true;
  rig.onEnd = [&rig, &again](const ProviderRequestEnd&) {
    if (!again) return;
    again = false;
    rig.authenticator->calls.hold = true;
    rig.answer();
  };
  rig.answer();
  const Task<void> ended = rig.task;
  rig.runUntil([&ended] { return ended.isFinished(); });

  EXPECT_EQ(rig.ends, std::vector<std::string>{"completed"});
  EXPECT_TRUE(rig.requests->hasOpenRequest());
  EXPECT_TRUE(rig.lock.isHeld());
  rig.requests->dismiss();
  EXPECT_FALSE(rig.lock.isHeld());
}

TEST(ProviderRequestsTest, TheViewHearsOnlyRealChanges) {
  RequestsRig rig;
  int changes = 0;
  const auto track = [&rig, &changes] {
    withObservationTracking([&rig] { (void)rig.requests->snapshot(); }, [&changes] { ++changes; });
  };
  track();
  // A new request shows what a fresh object shows: nothing to redraw.
  rig.answer();
  EXPECT_EQ(changes, 0);
  rig.finishAnswer();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(rig.requests->snapshot(),
            (ProviderRequests::Snapshot{ProviderStep::noPasskey(rp), std::nullopt, false}));
}

// The caller cancels the answering task while it waits at each place it can
// wait, either through the cancellation or ended by it. Whatever comes of it,
// the request gets one end, the lock is free once it has ended, and a
// request that nobody can end any more is not left open.
TEST(ProviderRequestsTest, CancellingTheCallerAtEverySuspension) {
  using Gate = std::function<testing::HeldCalls&(RequestsRig&)>;
  struct Point {
    const char* where;
    std::function<void(RequestsRig&)> arrange;
    Gate gate;
    int callsBefore;
    std::string end;
    bool endedBeforeDismissal;
  };
  const auto oneRow = [](RequestsRig& r) { r.store({rowOf(1)}); };
  const std::string userCanceled = "cancelled userCanceled";
  const std::vector<Point> points{
      {"the stored session", oneRow,
       [](RequestsRig& r) -> testing::HeldCalls& { return r.session->thumbprintCalls; }, 0,
       userCanceled, true},
      {"the stored session, signed out", [](RequestsRig& r) { r.session->held = std::nullopt; },
       [](RequestsRig& r) -> testing::HeldCalls& { return r.session->thumbprintCalls; }, 0,
       userCanceled, true},
      {"the device lock", oneRow,
       [](RequestsRig& r) -> testing::HeldCalls& { return r.authenticator->calls; }, 0,
       userCanceled, true},
      {"the rows", oneRow, [](RequestsRig& r) -> testing::HeldCalls& { return r.rows->calls; }, 0,
       userCanceled, true},
      {"the rows, none for the site", [](RequestsRig&) {},
       [](RequestsRig& r) -> testing::HeldCalls& { return r.rows->calls; }, 0, userCanceled, true},
      {"a key lookup", oneRow,
       [](RequestsRig& r) -> testing::HeldCalls& { return r.keys->lookups; }, 0, userCanceled,
       true},
      {"the signature", oneRow,
       [](RequestsRig& r) -> testing::HeldCalls& { return r.keys->signings; }, 0, userCanceled,
       true},
      {"the first flush after a signature", oneRow,
       [](RequestsRig& r) -> testing::HeldCalls& { return r.sends; }, 0, "completed", true},
      {"the renewal", oneRow,
       [](RequestsRig& r) -> testing::HeldCalls& { return r.session->renewalCalls; }, 0,
       "completed", true},
      {"the second flush after a signature", oneRow,
       [](RequestsRig& r) -> testing::HeldCalls& { return r.sends; }, 1, "completed", true},
      {"the flush after no passkey", [](RequestsRig&) {},
       [](RequestsRig& r) -> testing::HeldCalls& { return r.sends; }, 0,
       "cancelled credentialIdentityNotFound", false},
  };

  for (const bool cancellable : {false, true}) {
    for (const Point& p : points) {
      SCOPED_TRACE(std::string(p.where) +
                   (cancellable ? ", ended by the cancellation" : ", waiting through it"));
      RequestsRig rig;
      p.arrange(rig);
      testing::HeldCalls& gate = p.gate(rig);
      gate.cancellable = cancellable;
      gate.hold = true;
      rig.answer();
      for (int i = 0; i <= p.callsBefore; ++i) {
        if (i > 0) gate.releaseOne();
        rig.runUntil([&gate] { return gate.waiting() == 1; });
      }

      rig.task.cancel();
      testing::drain(rig.io);
      gate.hold = false;
      gate.releaseAll();
      rig.finishAnswer();
      const std::vector<std::string> endedBefore = rig.ends;
      rig.requests->dismiss();

      EXPECT_EQ(rig.ends, std::vector<std::string>{p.end});
      EXPECT_EQ(endedBefore.size(), p.endedBeforeDismissal ? 1u : 0u);
      EXPECT_FALSE(rig.requests->hasOpenRequest());
      EXPECT_FALSE(rig.lock.isHeld());
    }
  }

  // The choice, which the state machine itself waits on.
  RequestsRig rig;
  choosing(rig);
  rig.task.cancel();
  rig.finishAnswer();
  const std::vector<std::string> endedBefore = rig.ends;
  rig.requests->dismiss();
  EXPECT_EQ(rig.ends, std::vector<std::string>{"cancelled userCanceled"});
  EXPECT_EQ(endedBefore.size(), 1u);
  EXPECT_FALSE(rig.lock.isHeld());
}

}  // namespace
}  // namespace kavori
