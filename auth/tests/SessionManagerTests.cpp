#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "SessionDoubles.hpp"
#include "auth/SessionManager.hpp"
#include "keychain/KeychainSecureStore.hpp"
#include "platform/Error.hpp"
#include "platform/Keychain.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/ManualClock.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using testing::FakeSessionStore;
using testing::ManualClock;
using testing::RecordingRevoker;
using testing::ScriptedRefresher;

// The result of one operation started by a test, once it has finished.
template <class T>
struct Call {
  struct State {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  bool done() const { return state->done; }
  const T& value() const {
    if (!state->done) throw std::logic_error("the call has not finished");
    if (state->error) std::rethrow_exception(state->error);
    return *state->value;
  }
  std::exception_ptr error() const { return state->error; }
};

struct Done {};

struct SessionManagerTest : ::testing::Test {
  static constexpr TimeInterval skew = 60;

  asio::io_context io;
  ManualClock clock{io};
  testing::ScopedLogCapture log;
  std::shared_ptr<FakeSessionStore> store = std::make_shared<FakeSessionStore>();
  std::shared_ptr<ScriptedRefresher> refresher = std::make_shared<ScriptedRefresher>();
  std::shared_ptr<RecordingRevoker> revoker = std::make_shared<RecordingRevoker>();
  std::shared_ptr<SessionManager> manager = SessionManager::make(
      io.get_executor(), store, refresher, revoker, skew, [this] { return clock.now(); });
  std::vector<SessionEvent> events;
  Task<void> reader;

  SessionKey keyA = SessionKey::mint(false);
  SessionKey keyB = SessionKey::mint(false);

  void SetUp() override { startReading(); }

  void TearDown() override {
    // Let every held call go so no operation is left half-way.
    store->loads.hold = store->saves.hold = store->clears.hold = false;
    store->loads.releaseAll();
    store->saves.releaseAll();
    store->clears.releaseAll();
    revoker->calls.hold = false;
    revoker->calls.releaseAll();
    while (refresher->waiting() > 0) refresher->answerFailure(URLError(URLError::cancelled));
    settle();
    if (reader) reader.cancel();
    settle();
  }

  // A fresh manager over fresh doubles, its events read from now on unless
  // `read` is false.
  void renewManager(bool read = true) {
    TearDown();
    store = std::make_shared<FakeSessionStore>();
    refresher = std::make_shared<ScriptedRefresher>();
    revoker = std::make_shared<RecordingRevoker>();
    manager = SessionManager::make(io.get_executor(), store, refresher, revoker, skew,
                                   [this] { return clock.now(); });
    events.clear();
    log.sink().clear();
    if (read) startReading();
  }

  void startReading() {
    auto stream = manager->sessionEvents();
    reader = Task<void>::spawn(io.get_executor(), [this, stream]() -> asio::awaitable<void> {
      for (;;) {
        const std::optional<SessionEvent> event = co_await stream.next();
        if (!event) break;
        events.push_back(*event);
      }
    });
    settle();
  }

  void settle() { clock.drain(); }

  // Starts an operation of the manager; it runs as far as it can at once,
  // unless `run` is false (then at the next settle, after what was started
  // before it).
  template <class T, class Operation>
  Call<T> start(Operation operation, bool run = true) {
    Call<T> call;
    auto state = call.state;
    Task<void>::spawn(io.get_executor(), [state, operation]() -> asio::awaitable<void> {
      try {
        if constexpr (std::is_same_v<T, Done>) {
          co_await operation();
          state->value = Done{};
        } else {
          state->value = co_await operation();
        }
      } catch (...) {
        state->error = std::current_exception();
      }
      state->done = true;
    });
    if (run) settle();
    return call;
  }

  Call<TokenOutcome> token() {
    return start<TokenOutcome>([m = manager.get()] { return m->tokenOutcome(); });
  }
  Call<TokenOutcome> forcedToken() {
    return start<TokenOutcome>([m = manager.get()] { return m->tokenAfterForcedRefresh(); });
  }
  Call<std::shared_ptr<BegunSession>> begin(const Session& session, bool run = true) {
    return start<std::shared_ptr<BegunSession>>(
        [m = manager.get(), s = &session] { return m->begin(*s); }, run);
  }
  Call<Done> signOut() {
    return start<Done>([m = manager.get()] { return m->signOut(); });
  }
  Call<Done> rejectSession() {
    return start<Done>([m = manager.get()] { return m->rejectSession(); });
  }
  Call<bool> rejectSession(const std::string& thumbprint) {
    return start<bool>([m = manager.get(), t = &thumbprint] { return m->rejectSession(*t); });
  }
  Call<Done> reread() {
    return start<Done>([m = manager.get()] { return m->rereadStoredSession(); });
  }
  Call<std::optional<SessionKey>> currentSession() {
    return start<std::optional<SessionKey>>([m = manager.get()] { return m->currentSession(); });
  }

  // A session of `key` whose access token expires `expiresIn` seconds from now.
  Session session(const SessionKey& key, const std::string& name, TimeInterval expiresIn = 3600,
                  std::optional<std::string> refreshToken = std::string("refresh"),
                  TimeInterval renewedAgo = 0) const {
    const Date now = clock.now();
    return Session(
        "access-" + name,
        refreshToken ? std::optional<std::string>(*refreshToken + "-" + name) : std::nullopt,
        now.addingTimeInterval(expiresIn), "subject", key, now.addingTimeInterval(-renewedAgo));
  }
  // What a refresh of `s` would give.
  Session renewal(const Session& s, const std::string& name, TimeInterval expiresIn = 3600) const {
    return Session("access-" + name, "refresh-" + name, clock.now().addingTimeInterval(expiresIn),
                   s.subject(), s.sessionKey(), clock.now());
  }

  static TokenOutcome tokenOf(const Session& s) {
    return TokenOutcome::token(s.accessToken(), s.sessionKey());
  }

  // Holds `s` as if read from the envelope at launch.
  void holdStored(const Session& s) {
    store->stored = s;
    ASSERT_EQ(currentSession().value(), s.sessionKey());
  }

  int logged(const std::string& text) {
    int count = 0;
    for (const auto& record : log.sink().records("Authentication")) {
      if (std::string(logLevelName(record.level)) + ": " + record.redacted() == text) ++count;
    }
    return count;
  }
};

std::vector<SessionEvent> ended(SessionEnd reason) {
  return {SessionEvent::ended(reason)};
}

// ---- the first read of the envelope ----

TEST_F(SessionManagerTest, AnAbsentEnvelopeEndsOnceAsAbsentAndIsNotReadAgain) {
  store->loads.hold = true;
  auto first = token();
  auto second = token();
  auto third = currentSession();
  ASSERT_EQ(store->loads.waiting(), 3u);
  store->loads.releaseAll();
  settle();

  EXPECT_EQ(first.value(), TokenOutcome::unauthenticated());
  EXPECT_EQ(second.value(), TokenOutcome::unauthenticated());
  EXPECT_EQ(third.value(), std::nullopt);
  EXPECT_EQ(events, ended(SessionEnd::absent));
  EXPECT_EQ(logged("default: no stored session — announcing absent"), 1);
  EXPECT_EQ(store->started, std::vector<std::string>{"clear"});

  EXPECT_EQ(token().value(), TokenOutcome::unauthenticated());
  EXPECT_EQ(store->loadCount, 3);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(SessionManagerTest, AnUnreadableEnvelopeIsReadAgainByEveryCallUntilItReads) {
  const Session a = session(keyA, "a");
  store->stored = a;
  store->unreadable = true;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(token().value(), TokenOutcome::temporarilyUnavailable());
    EXPECT_THROW(currentSession().value(), SessionReadFailure);
  }
  EXPECT_EQ(store->loadCount, 6);
  EXPECT_EQ(logged("default: session unreadable — will read again"), 6);

  store->unreadable = false;
  EXPECT_EQ(token().value(), tokenOf(a));
  EXPECT_EQ(token().value(), tokenOf(a));
  EXPECT_EQ(store->loadCount, 7);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(store->started.empty());
}

TEST_F(SessionManagerTest, AReadThatReturnsAfterABeginIsDropped) {
  store->stored = session(keyA, "stored");
  store->loads.hold = true;
  auto first = token();
  const Session b = session(keyB, "b");
  auto begun = begin(b);
  ASSERT_TRUE(begun.done());
  store->loads.releaseAll();
  settle();

  EXPECT_EQ(first.value(), tokenOf(b));
  EXPECT_EQ(token().value(), tokenOf(b));
  EXPECT_EQ(events, std::vector<SessionEvent>{SessionEvent::began()});
}

// Whatever the first read finds, a begin that came while it was under way
// decides: an envelope found empty or unreadable ends nothing and logs nothing.
TEST_F(SessionManagerTest, AFirstReadThatFindsNothingAfterABeginIsDroppedToo) {
  for (const bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable ? "unreadable" : "absent");
    renewManager();
    store->unreadable = unreadable;
    store->loads.hold = true;
    auto first = token();
    const Session b = session(keyB, "b");
    ASSERT_TRUE(begin(b).done());
    store->loads.releaseAll();
    settle();

    EXPECT_EQ(first.value(), tokenOf(b));
    EXPECT_EQ(events, std::vector<SessionEvent>{SessionEvent::began()});
    EXPECT_EQ(store->started, std::vector<std::string>{"save access-b"});
    EXPECT_TRUE(log.sink().records("Authentication").empty());
  }
}

// ---- tokens and the skew ----

TEST_F(SessionManagerTest, ATokenIsHandedOutOnlyWhileItHasMoreThanTheSkewLeft) {
  struct Case {
    TimeInterval expiresIn;
    bool handedOut;
  };
  for (const Case c : {Case{61, true}, Case{60.001, true}, Case{60, false}, Case{59.999, false},
                       Case{0, false}, Case{-600, false}}) {
    SCOPED_TRACE(c.expiresIn);
    renewManager();
    const Session held = session(keyA, "held", c.expiresIn);
    const Session renewed = renewal(held, "renewed");
    store->stored = held;
    refresher->queue(renewed);
    EXPECT_EQ(token().value(), c.handedOut ? tokenOf(held) : tokenOf(renewed));
    EXPECT_EQ(refresher->calls.size(), c.handedOut ? 0u : 1u);
  }
}

TEST_F(SessionManagerTest, TheTokenExpiresOnTheClockOfTheManager) {
  const Session held = session(keyA, "held", 120);
  holdStored(held);
  EXPECT_EQ(token().value(), tokenOf(held));
  clock.advance(59);
  EXPECT_EQ(token().value(), tokenOf(held));
  clock.advance(1);
  auto outcome = token();
  EXPECT_EQ(refresher->waiting(), 1u);
  refresher->answer(renewal(held, "renewed"));
  settle();
  EXPECT_EQ(outcome.value(), tokenOf(renewal(held, "renewed")));
}

// ---- the shared refresh ----

TEST_F(SessionManagerTest, TenCallersThatNeedATokenShareOneRefresh) {
  const Session held = session(keyA, "held", 30);
  holdStored(held);
  std::vector<Call<TokenOutcome>> calls;
  for (int i = 0; i < 10; ++i) calls.push_back(token());
  ASSERT_EQ(refresher->calls.size(), 1u);
  EXPECT_EQ(refresher->calls[0], held);
  for (const auto& call : calls) EXPECT_FALSE(call.done());

  const Session renewed = renewal(held, "renewed");
  refresher->answer(renewed);
  settle();
  for (const auto& call : calls) EXPECT_EQ(call.value(), tokenOf(renewed));
  EXPECT_EQ(store->finished, std::vector<std::string>{"save access-renewed"});
  EXPECT_EQ(store->stored, renewed);
  EXPECT_EQ(logged("info: refresh succeeded"), 1);

  // The renewed token is held: no further refresh.
  EXPECT_EQ(token().value(), tokenOf(renewed));
  EXPECT_EQ(refresher->calls.size(), 1u);
}

TEST_F(SessionManagerTest, AValidTokenIsHandedOutAtOnceWhileARefreshRuns) {
  const Session held = session(keyA, "held", 3600);
  holdStored(held);
  auto forced = forcedToken();
  ASSERT_EQ(refresher->waiting(), 1u);
  auto plain = token();
  EXPECT_EQ(plain.value(), tokenOf(held));

  // A second forced refresh joins the one in flight.
  auto joined = forcedToken();
  EXPECT_EQ(refresher->calls.size(), 1u);
  const Session renewed = renewal(held, "renewed");
  refresher->answer(renewed);
  settle();
  EXPECT_EQ(forced.value(), tokenOf(renewed));
  EXPECT_EQ(joined.value(), tokenOf(renewed));
}

TEST_F(SessionManagerTest, RefreshFailuresAreTriedOnceMoreOnlyAfterATimeOut) {
  struct Case {
    const char* name;
    std::vector<std::exception_ptr> failures;  // then, if any attempt is left, a success
    std::size_t attempts;
    bool refreshed;
    bool ends;
    const char* failureLog;
  };
  const auto timeout = std::make_exception_ptr(AuthError::networkTimeout());
  const auto rejected = std::make_exception_ptr(AuthError::refreshRejected());
  const auto transport = std::make_exception_ptr(URLError(URLError::notConnectedToInternet));
  const auto refused = std::make_exception_ptr(AuthError::tokenExchangeFailed("503"));
  const std::vector<Case> cases{
      {"timeout then success", {timeout}, 2, true, false, nullptr},
      {"two timeouts",
       {timeout, timeout},
       2,
       false,
       false,
       "error: refresh failed (transient, session preserved): AuthError"},
      {"timeout then rejected", {timeout, rejected}, 2, false, true, nullptr},
      {"transport failure",
       {transport},
       1,
       false,
       false,
       "error: refresh failed (transient, session preserved): URLError"},
      {"other refusal",
       {refused},
       1,
       false,
       false,
       "error: refresh failed (transient, session preserved): AuthError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renewManager();
    const Session held = session(keyA, c.name, 10);
    store->stored = held;
    for (const auto& failure : c.failures) refresher->queue(failure);
    const Session renewed = renewal(held, std::string(c.name) + " renewed");
    if (c.failures.size() < 2) refresher->queue(renewed);

    auto outcome = token();
    EXPECT_EQ(refresher->calls.size(), c.attempts);
    for (const auto& asked : refresher->calls) EXPECT_EQ(asked, held);
    EXPECT_EQ(logged("default: refresh timed out — retrying once"),
              c.failures[0] == timeout ? 1 : 0);
    if (c.failureLog) {
      EXPECT_EQ(logged(c.failureLog), 1);
    }

    if (c.refreshed) {
      EXPECT_EQ(outcome.value(), tokenOf(renewed));
    } else if (c.ends) {
      EXPECT_EQ(outcome.value(), TokenOutcome::unauthenticated());
      EXPECT_EQ(events, ended(SessionEnd::rejected));
    } else {
      EXPECT_EQ(outcome.value(), TokenOutcome::temporarilyUnavailable());
      EXPECT_TRUE(events.empty());
      EXPECT_EQ(store->stored, held);
      // The session is kept, and the next caller tries again.
      const std::size_t before = refresher->calls.size();
      if (c.failures.size() >= 2) refresher->queue(renewed);
      EXPECT_EQ(token().value(), tokenOf(renewed));
      EXPECT_EQ(refresher->calls.size(), before + 1);
    }
  }
}

TEST_F(SessionManagerTest, ARejectedRefreshEndsTheSessionForEveryWaitingCaller) {
  for (const AuthError& error : {AuthError::refreshRejected(), AuthError::refreshTokenMissing()}) {
    SCOPED_TRACE(error.description());
    renewManager();
    const Session held = session(keyA, "held", 5);
    store->stored = held;
    std::vector<Call<TokenOutcome>> calls;
    for (int i = 0; i < 3; ++i) calls.push_back(token());
    ASSERT_EQ(refresher->waiting(), 1u);
    refresher->answerFailure(error);
    settle();

    for (const auto& call : calls) EXPECT_EQ(call.value(), TokenOutcome::unauthenticated());
    EXPECT_EQ(events, ended(SessionEnd::rejected));
    EXPECT_EQ(logged("default: refresh rejected by server — ending the session"), 1);
    EXPECT_EQ(store->stored, std::nullopt);
    EXPECT_TRUE(revoker->revoked.empty());
    EXPECT_EQ(token().value(), TokenOutcome::unauthenticated());
    EXPECT_EQ(refresher->calls.size(), 1u);
  }
}

TEST_F(SessionManagerTest, ASessionWithoutARefreshTokenEndsWhenARefreshIsDue) {
  const Session held = session(keyA, "held", -1, std::nullopt);
  holdStored(held);
  EXPECT_EQ(token().value(), TokenOutcome::unauthenticated());
  EXPECT_TRUE(refresher->calls.empty());
  EXPECT_EQ(logged("default: refresh slot empty — ending the session"), 1);
  EXPECT_EQ(events, ended(SessionEnd::rejected));
  EXPECT_EQ(store->stored, std::nullopt);
}

// A refresh whose answer comes after its session was replaced or ended
// changes nothing: its tokens are neither used nor written.
TEST_F(SessionManagerTest, ARefreshThatReturnsAfterASignOutIsDropped) {
  const Session held = session(keyA, "held", 1);
  holdStored(held);
  auto waiting = token();
  ASSERT_EQ(refresher->waiting(), 1u);
  auto out = signOut();
  EXPECT_TRUE(out.done());
  // The refresh is neither cancelled nor waited for by the ending; its caller
  // learns from it that there is no session any more.
  EXPECT_FALSE(waiting.done());
  refresher->answer(renewal(held, "late"));
  settle();
  EXPECT_EQ(waiting.value(), TokenOutcome::unauthenticated());
  EXPECT_EQ(store->started, std::vector<std::string>{"clear"});
  EXPECT_EQ(store->stored, std::nullopt);
  EXPECT_EQ(token().value(), TokenOutcome::unauthenticated());
  EXPECT_EQ(events, ended(SessionEnd::signedOut));
  EXPECT_EQ(logged("info: refresh succeeded"), 0);
}

TEST_F(SessionManagerTest, ARefreshThatReturnsAfterANewSessionBeganIsDropped) {
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "renewed" : "rejected");
    renewManager();
    const Session held = session(keyA, "held", 1);
    store->stored = held;
    auto waiting = token();
    ASSERT_EQ(refresher->waiting(), 1u);
    const Session next = session(keyB, "next");
    ASSERT_TRUE(begin(next).done());

    if (succeeds) {
      refresher->answer(renewal(held, "late"));
    } else {
      refresher->answerFailure(AuthError::refreshRejected());
    }
    settle();
    EXPECT_EQ(waiting.value(), TokenOutcome::temporarilyUnavailable());
    EXPECT_EQ(token().value(), tokenOf(next));
    EXPECT_EQ(store->stored, next);
    EXPECT_EQ(store->started, std::vector<std::string>{"save access-next"});
    EXPECT_EQ(events, std::vector<SessionEvent>{SessionEvent::began()});
  }
}

TEST_F(SessionManagerTest, ANewSessionDoesNotJoinTheRefreshOfTheOldOne) {
  const Session held = session(keyA, "held", 1);
  holdStored(held);
  auto old = token();
  const Session next = session(keyB, "next");
  begin(next);
  auto forNext = forcedToken();
  ASSERT_EQ(refresher->waiting(), 2u);
  EXPECT_EQ(refresher->calls.back(), next);

  refresher->answer(renewal(held, "late"));
  settle();
  EXPECT_EQ(old.value(), TokenOutcome::temporarilyUnavailable());
  // The old refresh finishing leaves the new one in flight: it is joined.
  auto joined = forcedToken();
  EXPECT_EQ(refresher->calls.size(), 2u);
  const Session renewedNext = renewal(next, "next renewed");
  refresher->answer(renewedNext);
  settle();
  EXPECT_EQ(forNext.value(), tokenOf(renewedNext));
  EXPECT_EQ(joined.value(), tokenOf(renewedNext));
  EXPECT_EQ(store->stored, renewedNext);
}

// ---- the write chain ----

TEST_F(SessionManagerTest, SlowWritesReachTheStoreOneAtATimeInTheOrderTheyWereMade) {
  const Session held = session(keyA, "held", 1);
  holdStored(held);
  store->saves.hold = true;
  store->clears.hold = true;
  const Session renewed = renewal(held, "renewed");
  refresher->queue(renewed);
  // The save of the refresh is not waited for.
  EXPECT_EQ(token().value(), tokenOf(renewed));
  EXPECT_EQ(store->started, std::vector<std::string>{"save access-renewed"});

  auto out = signOut();
  EXPECT_FALSE(out.done());
  EXPECT_EQ(events, ended(SessionEnd::signedOut));
  // The clear waits for the save before it.
  EXPECT_EQ(store->started, std::vector<std::string>{"save access-renewed"});
  store->saves.releaseAll();
  settle();
  EXPECT_EQ(store->started, (std::vector<std::string>{"save access-renewed", "clear"}));
  store->clears.releaseAll();
  settle();
  EXPECT_TRUE(out.done());
  EXPECT_EQ(store->finished, (std::vector<std::string>{"save access-renewed", "clear"}));
  // No late save brought the ended session back.
  EXPECT_EQ(store->stored, std::nullopt);
}

TEST_F(SessionManagerTest, AFailedWriteIsLoggedAndTheChainGoesOn) {
  const Session held = session(keyA, "held", 1);
  holdStored(held);
  store->failSaves = true;
  const Session renewed = renewal(held, "renewed");
  refresher->queue(renewed);
  EXPECT_EQ(token().value(), tokenOf(renewed));
  EXPECT_EQ(logged("error: session mirror write failed: SecureStoreError"), 1);
  // The refreshed tokens stay in use although the envelope is older.
  EXPECT_EQ(token().value(), tokenOf(renewed));
  EXPECT_EQ(store->stored, held);

  signOut();
  EXPECT_EQ(store->finished, std::vector<std::string>{"clear"});
  EXPECT_EQ(revoker->revoked, std::vector<std::string>{"refresh-renewed"});
}

// ---- begin and hand-over ----

TEST_F(SessionManagerTest, ABeginIsAnnouncedOnlyOnceItsSessionIsStored) {
  store->saves.hold = true;
  const Session a = session(keyA, "a");
  auto begun = begin(a);
  EXPECT_FALSE(begun.done());
  EXPECT_TRUE(events.empty());
  // Tokens come from the new session while it is being stored.
  EXPECT_EQ(token().value(), tokenOf(a));
  EXPECT_EQ(store->loadCount, 0);

  store->saves.releaseAll();
  settle();
  ASSERT_TRUE(begun.done());
  EXPECT_FALSE(begun.value()->isEnded());
  EXPECT_EQ(events, std::vector<SessionEvent>{SessionEvent::began()});
  EXPECT_EQ(store->stored, a);
}

TEST_F(SessionManagerTest, ASecondBeginRevokesTheOldTokenAndEndsTheOldHandleBeforeItsSave) {
  const Session a = session(keyA, "a");
  auto first = begin(a);
  ASSERT_TRUE(first.done());
  store->saves.hold = true;
  const Session b = session(keyB, "b");
  auto second = begin(b);
  EXPECT_FALSE(second.done());
  EXPECT_TRUE(first.value()->isEnded());
  EXPECT_EQ(revoker->revoked, std::vector<std::string>{"refresh-a"});

  store->saves.releaseAll();
  settle();
  EXPECT_FALSE(second.value()->isEnded());
  EXPECT_EQ(events, (std::vector<SessionEvent>{SessionEvent::began(), SessionEvent::began()}));
  EXPECT_EQ(token().value(), tokenOf(b));
}

// The save of a begin ends after a newer begin took over: whatever its result,
// it announces nothing and leaves the newer session alone.
TEST_F(SessionManagerTest, ABeginWhoseSaveEndsAfterANewerBeginChangesNothing) {
  for (const bool saved : {true, false}) {
    SCOPED_TRACE(saved ? "saved" : "not saved");
    renewManager();
    store->saves.hold = true;
    const Session a = session(keyA, "a");
    auto first = begin(a);
    const Session b = session(keyB, "b");
    auto second = begin(b);
    ASSERT_EQ(store->saves.waiting(), 1u);
    store->failSaves = !saved;
    store->saves.releaseOne();
    settle();

    ASSERT_TRUE(first.done());
    if (saved) {
      EXPECT_TRUE(first.value()->isEnded());
    } else {
      EXPECT_THROW(first.value(), SessionBeginFailure);
    }
    EXPECT_TRUE(events.empty());
    // Still held, and handed out without reading the envelope.
    EXPECT_EQ(token().value(), tokenOf(b));
    EXPECT_EQ(store->loadCount, 0);
    EXPECT_EQ(store->finished,
              saved ? std::vector<std::string>{"save access-a"} : std::vector<std::string>{});

    store->failSaves = false;
    store->saves.releaseAll();
    settle();
    EXPECT_FALSE(second.value()->isEnded());
    EXPECT_EQ(events, std::vector<SessionEvent>{SessionEvent::began()});
    EXPECT_EQ(store->stored, b);
    EXPECT_EQ(revoker->revoked, std::vector<std::string>{"refresh-a"});
  }
}

TEST_F(SessionManagerTest, AFailedBeginWithoutAnEarlierSessionLeavesTheManagerAsItWas) {
  // From "not read yet": the next call reads the envelope.
  store->failSaves = true;
  const Session a = session(keyA, "a");
  EXPECT_THROW(begin(a).value(), SessionBeginFailure);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(store->loadCount, 0);
  const Session stored = session(keyB, "stored");
  store->stored = stored;
  EXPECT_EQ(token().value(), tokenOf(stored));

  // From "no session".
  signOut();
  events.clear();
  EXPECT_THROW(begin(a).value(), SessionBeginFailure);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(token().value(), TokenOutcome::unauthenticated());
  EXPECT_EQ(store->loadCount, 1);
}

TEST_F(SessionManagerTest, AFailedBeginOverAnEarlierSessionEndsAsRejected) {
  const Session a = session(keyA, "a");
  holdStored(a);
  store->failSaves = true;
  const Session b = session(keyB, "b");
  auto begun = begin(b);
  EXPECT_THROW(begun.value(), SessionBeginFailure);
  EXPECT_EQ(events, (std::vector<SessionEvent>{SessionEvent::began(),
                                               SessionEvent::ended(SessionEnd::rejected)}));
  EXPECT_EQ(revoker->revoked, std::vector<std::string>{"refresh-a"});
  EXPECT_EQ(token().value(), TokenOutcome::unauthenticated());
  // The envelope, which still held the old session, is cleared.
  EXPECT_EQ(store->stored, std::nullopt);
}

TEST_F(SessionManagerTest, ASignOutDuringTheSaveOfABeginEndsItAfterItsBeginning) {
  store->saves.hold = true;
  const Session a = session(keyA, "a");
  auto begun = begin(a);
  auto out = signOut();
  EXPECT_EQ(events, (std::vector<SessionEvent>{SessionEvent::began(),
                                               SessionEvent::ended(SessionEnd::signedOut)}));
  store->saves.releaseAll();
  settle();
  ASSERT_TRUE(begun.done());
  EXPECT_TRUE(begun.value()->isEnded());
  EXPECT_TRUE(out.done());
  // Announced once: the save finishing later adds no second beginning.
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(store->finished, (std::vector<std::string>{"save access-a", "clear"}));
  EXPECT_EQ(store->stored, std::nullopt);
  EXPECT_EQ(revoker->revoked, std::vector<std::string>{"refresh-a"});
}

TEST_F(SessionManagerTest, AHandleEndsOnlyTheSessionOfItsOwnHandOver) {
  const Session a = session(keyA, "a");
  const auto first = begin(a).value();
  const Session b = session(keyB, "b");
  const auto second = begin(b).value();
  events.clear();

  // The ended handle does nothing; the current one discards its session.
  start<Done>([h = first.get()] { return h->discard(); });
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(token().value(), tokenOf(b));
  start<Done>([h = second.get()] { return h->discard(); });
  EXPECT_EQ(events, ended(SessionEnd::discarded));
  EXPECT_TRUE(second->isEnded());
  EXPECT_EQ(revoker->revoked, (std::vector<std::string>{"refresh-a", "refresh-b"}));

  // A handle that outlives its manager gives up nothing.
  const Session c = session(keyA, "c");
  const auto third = begin(c).value();
  manager.reset();
  auto late = start<Done>([h = third.get()] { return h->discard(); });
  EXPECT_TRUE(late.done());
  EXPECT_EQ(revoker->revoked.size(), 2u);
}

TEST_F(SessionManagerTest, AGiveUpThatReachesTheManagerAfterANewerBeginDoesNothing) {
  const Session a = session(keyA, "a");
  const auto first = begin(a).value();
  // The discard finds its handle not ended yet, but the newer begin, started
  // before it, reaches the manager first.
  const Session b = session(keyB, "b");
  auto second = begin(b, false);
  auto discarding = start<Done>([h = first.get()] { return h->discard(); }, false);
  settle();
  ASSERT_TRUE(discarding.done());
  EXPECT_FALSE(second.value()->isEnded());
  EXPECT_EQ(events, (std::vector<SessionEvent>{SessionEvent::began(), SessionEvent::began()}));
  EXPECT_EQ(token().value(), tokenOf(b));
  EXPECT_EQ(revoker->revoked, std::vector<std::string>{"refresh-a"});
}

// ---- endings ----

TEST_F(SessionManagerTest, ASignOutWithoutASessionStillClearsAndAnnounces) {
  signOut();
  signOut();
  EXPECT_EQ(events, (std::vector<SessionEvent>{SessionEvent::ended(SessionEnd::signedOut),
                                               SessionEvent::ended(SessionEnd::signedOut)}));
  EXPECT_EQ(store->finished, (std::vector<std::string>{"clear", "clear"}));
  EXPECT_TRUE(revoker->revoked.empty());
}

TEST_F(SessionManagerTest, ASignOutBeforeTheFirstReadRevokesTheStoredRefreshToken) {
  store->stored = session(keyA, "stored");
  signOut();
  EXPECT_EQ(revoker->revoked, std::vector<std::string>{"refresh-stored"});
  EXPECT_EQ(events, ended(SessionEnd::signedOut));
  EXPECT_EQ(store->stored, std::nullopt);
}

// An ending before the first read loads the envelope for the refresh token to
// revoke; a begin that comes during that load is the session that ends.
TEST_F(SessionManagerTest,
       ASignOutBeforeTheFirstReadRevokesTheTokenOfWhatIsHeldWhenItsLoadReturns) {
  enum class Stored { session, nothing, unreadable };
  struct Case {
    const char* name;
    Stored stored;
    bool beginMeanwhile;
    std::vector<std::string> revoked;
  };
  const std::vector<Case> cases{
      {"a stored session", Stored::session, false, {"refresh-stored"}},
      {"nothing stored", Stored::nothing, false, {}},
      {"an unreadable envelope", Stored::unreadable, false, {}},
      {"a stored session, and a begin meanwhile", Stored::session, true, {"refresh-next"}},
      {"nothing stored, and a begin meanwhile", Stored::nothing, true, {"refresh-next"}},
      {"an unreadable envelope, and a begin meanwhile", Stored::unreadable, true, {"refresh-next"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renewManager();
    if (c.stored != Stored::nothing) store->stored = session(keyA, "stored");
    store->unreadable = c.stored == Stored::unreadable;
    store->loads.hold = true;
    auto out = signOut();
    ASSERT_EQ(store->loads.waiting(), 1u);
    const Session next = session(keyB, "next");
    std::shared_ptr<BegunSession> begun;
    if (c.beginMeanwhile) begun = begin(next).value();
    store->loads.releaseAll();
    settle();

    ASSERT_TRUE(out.done());
    EXPECT_EQ(revoker->revoked, c.revoked);
    std::vector<SessionEvent> expected;
    if (c.beginMeanwhile) expected.push_back(SessionEvent::began());
    expected.push_back(SessionEvent::ended(SessionEnd::signedOut));
    EXPECT_EQ(events, expected);
    if (begun) {
      EXPECT_TRUE(begun->isEnded());
    }
    EXPECT_EQ(token().value(), TokenOutcome::unauthenticated());
    // The ending's own load is no first read: it logs nothing.
    EXPECT_TRUE(log.sink().records("Authentication").empty());
  }
}

TEST_F(SessionManagerTest, ASessionReadAtLaunchEndsWithoutABeginningAndItsRevocationIsNotAwaited) {
  holdStored(session(keyA, "launch"));
  revoker->calls.hold = true;
  auto out = start<Done>([m = manager.get()] { return m->discard(); });
  EXPECT_TRUE(out.done());
  EXPECT_EQ(revoker->revoked, std::vector<std::string>{"refresh-launch"});
  EXPECT_EQ(revoker->finished, 0);
  EXPECT_EQ(events, ended(SessionEnd::discarded));
}

TEST_F(SessionManagerTest, RejectingTheSessionEndsOnlyAHeldOne) {
  rejectSession();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(store->loadCount, 0);

  holdStored(session(keyA, "a"));
  rejectSession();
  EXPECT_EQ(events, ended(SessionEnd::rejected));
  EXPECT_EQ(logged("error: session ended: API rejected a freshly refreshed token"), 1);
  EXPECT_TRUE(revoker->revoked.empty());
  EXPECT_EQ(token().value(), TokenOutcome::unauthenticated());
}

TEST_F(SessionManagerTest, WithNoSessionAForcedTokenAndARejectionDoNothing) {
  for (const bool signedOut : {false, true}) {
    SCOPED_TRACE(signedOut ? "after a sign-out" : "after a first read that found none");
    renewManager();
    if (signedOut) {
      holdStored(session(keyA, "a"));
      signOut();
    } else {
      EXPECT_EQ(token().value(), TokenOutcome::unauthenticated());
    }
    const auto announced = events;
    const int loads = store->loadCount;
    const auto writes = store->started;
    const auto revoked = revoker->revoked;

    EXPECT_EQ(forcedToken().value(), TokenOutcome::unauthenticated());
    EXPECT_TRUE(rejectSession().done());
    EXPECT_TRUE(refresher->calls.empty());
    EXPECT_EQ(store->loadCount, loads);
    EXPECT_EQ(store->started, writes);
    EXPECT_EQ(revoker->revoked, revoked);
    EXPECT_EQ(events, announced);
  }
}

TEST_F(SessionManagerTest, ACallerCancelledWhileItWaitsOnTheSharedRefreshLeavesItRunning) {
  const Session held = session(keyA, "held", 30);
  holdStored(held);
  auto first = token();
  auto leaving = Task<TokenOutcome>::spawn(io.get_executor(),
                                           [m = manager.get()] { return m->tokenOutcome(); });
  auto last = token();
  settle();
  ASSERT_EQ(refresher->waiting(), 1u);

  leaving.cancel();
  settle();
  EXPECT_EQ(refresher->waiting(), 1u);
  EXPECT_FALSE(first.done());
  EXPECT_FALSE(last.done());

  const Session renewed = renewal(held, "renewed");
  refresher->answer(renewed);
  settle();
  EXPECT_EQ(first.value(), tokenOf(renewed));
  EXPECT_EQ(last.value(), tokenOf(renewed));
  EXPECT_TRUE(leaving.isFinished());
  EXPECT_EQ(refresher->calls.size(), 1u);
  EXPECT_EQ(store->stored, renewed);
  EXPECT_TRUE(events.empty());
}

TEST_F(SessionManagerTest, ASessionWhoseKeyIsGoneEndsAsAbsent) {
  const Session working = session(keyA, "working");
  holdStored(working);
  start<Done>([m = manager.get()] { return m->endAbsentSession(); });
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(token().value(), tokenOf(working));

  const Session gone = session(SessionKey(SessionKey::Backing::software(Bytes(32, 0))), "gone");
  begin(gone);
  events.clear();
  start<Done>([m = manager.get()] { return m->endAbsentSession(); });
  EXPECT_EQ(logged("default: session ended: its key is gone"), 1);
  EXPECT_EQ(events, ended(SessionEnd::absent));
  EXPECT_EQ(revoker->revoked, std::vector<std::string>{"refresh-working"});
}

TEST_F(SessionManagerTest, RejectingASessionByThumbprint) {
  const Session held = session(keyA, "held");
  const Session other = session(keyB, "other");

  // The held session: ended, true.
  holdStored(held);
  EXPECT_TRUE(rejectSession(keyA.thumbprint()).value());
  EXPECT_EQ(events, ended(SessionEnd::rejected));
  EXPECT_EQ(store->stored, std::nullopt);

  // Another session held: only a stored copy with that thumbprint is cleared,
  // and the held session stays.
  begin(held);
  events.clear();
  store->stored = other;
  EXPECT_FALSE(rejectSession(keyB.thumbprint()).value());
  EXPECT_EQ(store->stored, std::nullopt);
  store->stored = held;
  EXPECT_FALSE(rejectSession(keyB.thumbprint()).value());
  EXPECT_EQ(store->stored, held);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(revoker->revoked.empty());
  EXPECT_EQ(token().value(), tokenOf(held));

  // No session held: the stored copy.
  signOut();
  events.clear();
  store->stored = other;
  EXPECT_FALSE(rejectSession(keyA.thumbprint()).value());
  EXPECT_EQ(store->stored, other);
  EXPECT_FALSE(rejectSession(keyB.thumbprint()).value());
  EXPECT_EQ(store->stored, std::nullopt);
  EXPECT_TRUE(events.empty());

  // A stored copy that cannot be read, or a clear that fails, is reported.
  store->stored = other;
  store->unreadable = true;
  EXPECT_THROW(rejectSession(keyB.thumbprint()).value(), SessionRejectionFailure);
  store->unreadable = false;
  store->failClears = true;
  EXPECT_THROW(rejectSession(keyB.thumbprint()).value(), SessionRejectionFailure);
  EXPECT_EQ(store->stored, other);
  EXPECT_EQ(logged("error: session mirror write failed: SessionReadFailure"), 1);
  EXPECT_EQ(logged("error: session mirror write failed: SecureStoreError"), 1);
}

TEST_F(SessionManagerTest, RejectingByThumbprintReportsWhatStopsIt) {
  // Unreadable at the first read.
  store->stored = session(keyA, "a");
  store->unreadable = true;
  EXPECT_THROW(rejectSession(keyA.thumbprint()).value(), SessionReadFailure);
  EXPECT_TRUE(events.empty());

  // The held session's clear fails: it has ended all the same.
  store->unreadable = false;
  holdStored(session(keyA, "a"));
  store->failClears = true;
  EXPECT_THROW(rejectSession(keyA.thumbprint()).value(), SessionRejectionFailure);
  EXPECT_EQ(events, ended(SessionEnd::rejected));
  EXPECT_EQ(token().value(), TokenOutcome::unauthenticated());

  // A held key without a thumbprint: the error, and nothing changes.
  store->failClears = false;
  const Session broken = session(SessionKey(SessionKey::Backing::software(Bytes(32, 0))), "broken");
  begin(broken);
  events.clear();
  EXPECT_THROW(rejectSession(keyA.thumbprint()).value(), SessionKeyError);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(token().value(), tokenOf(broken));
}

// ---- adopting a renewal stored by the extension ----

TEST_F(SessionManagerTest, AStoredRenewalIsAdoptedOnlyWhenItIsStrictlyLaterForTheSameKey) {
  struct Case {
    const char* name;
    bool sameKey;
    TimeInterval later;
    bool adopted;
  };
  for (const Case c : {Case{"later", true, 1, true}, Case{"equal", true, 0, false},
                       Case{"earlier", true, -1, false}, Case{"other key", false, 1, false}}) {
    SCOPED_TRACE(c.name);
    renewManager();
    const Session held = session(keyA, "held", 3600, std::string("refresh"), 100);
    holdStored(held);
    const Session stored("access-stored", "refresh-stored", held.accessTokenExpiresAt(), "subject",
                         c.sameKey ? keyA : keyB, held.renewedAt().addingTimeInterval(c.later));
    store->stored = stored;
    reread();
    EXPECT_EQ(token().value(), c.adopted ? tokenOf(stored) : tokenOf(held));
    EXPECT_EQ(logged("info: adopted a renewal stored outside the app"), c.adopted ? 1 : 0);
    // Adopting writes and announces nothing.
    EXPECT_TRUE(store->started.empty());
    EXPECT_TRUE(events.empty());
  }
}

TEST_F(SessionManagerTest, ARereadKeepsTheHeldSessionUnlessItIsStillTheOneThatWasRenewed) {
  // Nothing held: nothing read.
  reread();
  EXPECT_EQ(store->loadCount, 0);

  const Session held = session(keyA, "held", 3600, std::string("refresh"), 100);
  holdStored(held);
  const int loads = store->loadCount;
  for (const bool unreadable : {true, false}) {
    store->unreadable = unreadable;
    store->stored.reset();
    reread();
    EXPECT_EQ(token().value(), tokenOf(held));
  }
  EXPECT_EQ(store->loadCount, loads + 2);
  store->unreadable = false;

  // The held session is refreshed while the envelope is read: what was read
  // renews a session that is no longer held, so it is not adopted, even
  // though it is later than the app's own refresh.
  const Session refreshed = renewal(held, "app");
  clock.advance(10);
  store->stored = renewal(held, "outside");
  store->loads.hold = true;
  auto rereading = reread();
  refresher->queue(refreshed);
  EXPECT_EQ(forcedToken().value(), tokenOf(refreshed));
  store->loads.releaseAll();
  settle();
  EXPECT_TRUE(rereading.done());
  EXPECT_EQ(token().value(), tokenOf(refreshed));
}

// A renewal read while the held session ended or was replaced is a renewal of
// no session that is held now: it is not adopted, even for the same key.
TEST_F(SessionManagerTest, ARenewalReadWhileTheSessionEndsOrIsReplacedIsNotAdopted) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "ended");
    renewManager();
    const Session held = session(keyA, "held", 3600, std::string("refresh"), 100);
    holdStored(held);
    const Session outside = renewal(held, "outside");
    store->stored = outside;
    store->loads.hold = true;
    auto rereading = reread();
    const Session next = session(keyA, "next", 3600, std::string("refresh"), 50);
    if (replaced) {
      begin(next);
    } else {
      signOut();
    }
    store->loads.releaseAll();
    settle();

    ASSERT_TRUE(rereading.done());
    EXPECT_EQ(token().value(), replaced ? tokenOf(next) : TokenOutcome::unauthenticated());
    EXPECT_EQ(logged("info: adopted a renewal stored outside the app"), 0);
  }
}

// ---- the event stream ----

TEST_F(SessionManagerTest, EventsAnnouncedBeforeTheReaderStartsAreDeliveredInOrder) {
  renewManager(false);
  EXPECT_EQ(token().value(), TokenOutcome::unauthenticated());
  const Session a = session(keyA, "a");
  begin(a);
  signOut();
  EXPECT_TRUE(events.empty());

  startReading();
  EXPECT_EQ(events, (std::vector<SessionEvent>{SessionEvent::ended(SessionEnd::absent),
                                               SessionEvent::began(),
                                               SessionEvent::ended(SessionEnd::signedOut)}));
}

// Once over the real store: a keychain database in a temporary folder, and a
// session key in the enclave.
TEST(SessionManagerOverTheKeychainTest, ASessionBegunInOneLaunchIsReadRenewedAndEndedInTheNext) {
  asio::io_context io;
  ManualClock clock{io};
  testing::TempDir temp;
  WorkerPool workers{1};
  testing::TestSecureEnclave device;
  testing::ScopedLogCapture log;
  const auto keychain = std::make_shared<Keychain>(
      temp.path(),
      std::vector<std::shared_ptr<MasterKeyKeeper>>{
          std::make_shared<FileMasterKeyKeeper>(Keychain::keyFilePath(temp.path()))},
      std::make_shared<SystemRandom>());
  const auto secure = std::make_shared<KeychainSecureStore>(
      "org.kavori.app", std::nullopt, KeychainItemAPI::over(keychain), workers);
  const auto store = std::make_shared<SessionStore>(secure, device.enclave);
  const auto refresher = std::make_shared<ScriptedRefresher>();
  const auto revoker = std::make_shared<RecordingRevoker>();
  const auto launch = [&] {
    return SessionManager::make(io.get_executor(), store, refresher, revoker, 60,
                                [&clock] { return clock.now(); });
  };
  const auto run = [&io](auto operation) { return testing::runAsync(io, std::move(operation)); };

  const SessionKey key = SessionKey::mint(true, device.enclave);
  const Session begun("access-1", "refresh-1", clock.now().addingTimeInterval(3600), "subject", key,
                      clock.now());
  {
    const auto first = launch();
    EXPECT_EQ(run(first->tokenOutcome()), TokenOutcome::unauthenticated());
    EXPECT_TRUE(run(first->begin(begun)));
  }

  const auto next = launch();
  EXPECT_EQ(run(next->tokenOutcome()), TokenOutcome::token("access-1", key));
  const Session renewed("access-2", "refresh-2", clock.now().addingTimeInterval(7200), "subject",
                        key, clock.now().addingTimeInterval(1));
  refresher->queue(renewed);
  EXPECT_EQ(run(next->tokenAfterForcedRefresh()), TokenOutcome::token("access-2", key));
  // A rejection of another session waits for the writes before it, the save
  // of the renewal among them.
  EXPECT_FALSE(run(next->rejectSession(SessionKey::mint(false).thumbprint())));
  EXPECT_EQ(run(store->load()), SessionLoad::present(renewed));

  run(next->signOut());
  EXPECT_EQ(run(store->load()), SessionLoad::absent());
  EXPECT_EQ(revoker->revoked, std::vector<std::string>{"refresh-2"});
}

}  // namespace
}  // namespace kavori
