/*
 * Holds the current session, hands out its access token and refreshes it when little lifetime is
 * left. Public calls are moved onto core_ by onCore; the state there is changed without a lock, so
 * core_ must not run two tasks at the same moment. Every co_await may let another operation in,
 * which is why methods copy what they need beforehand and look at phase_ or handOver_ again
 * afterwards. Saves and clears follow the change in memory through a chain of writes run one after
 * another. Beginnings and endings are announced on an event stream.
 */
#include "auth/SessionManager.hpp"

#include <exception>
#include <typeinfo>
#include <utility>

#include "AppFoundation/Log.hpp"
#include "auth/AuthError.hpp"
#include "auth/SessionKey.hpp"

namespace kavori {
namespace {

// Rethrowing is how the type behind the pointer is found. `error` must not be null, since
// std::rethrow_exception has no defined behaviour then.
bool isAuthError(const std::exception_ptr& error, std::initializer_list<AuthErrorCase> cases) {
  try {
    std::rethrow_exception(error);
  } catch (const AuthError& e) {
    for (const auto c : cases) {
      if (e.kind() == c) return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

// The stored copy of a session that another party found refused: cleared when
// it is that session. Runs on the write chain.
asio::awaitable<void> clearStoredCopy(std::shared_ptr<SessionStore> store, std::string thumbprint) {
  const SessionLoad load = co_await store->load();
  // The throw makes runWrite report false, so the rejection fails instead of passing for a store
  // without that session.
  if (load.kind() == SessionLoad::Case::unreadable) throw SessionReadFailure();
  if (load.kind() != SessionLoad::Case::present) co_return;
  // A different session may have been stored by now; it stays.
  if (load.session()->sessionKey().thumbprint() != thumbprint) co_return;
  co_await store->clear();
}

// A plain function rather than a coroutine lambda: its parameters are copied into the coroutine's
// frame, while a lambda's captures would die with the lambda object.
asio::awaitable<void> saveSession(std::shared_ptr<SessionStore> store, Session session) {
  co_await store->save(session);
}

asio::awaitable<void> clearSession(std::shared_ptr<SessionStore> store) {
  co_await store->clear();
}

asio::awaitable<void> revokeToken(std::shared_ptr<TokenRevoker> revoker, std::string refreshToken) {
  co_await revoker->revoke(refreshToken);
}

}  // namespace

std::shared_ptr<SessionManager> SessionManager::make(Executor core,
                                                     std::shared_ptr<SessionStore> sessionStore,
                                                     std::shared_ptr<SessionRefresher> authClient,
                                                     std::shared_ptr<TokenRevoker> tokenRevoker,
                                                     TimeInterval skew, Now now) {
  // The manager must live in a shared_ptr, because onCore, the refresh and the hand-over callback
  // use shared_from_this or weak_from_this.
  return std::make_shared<SessionManager>(Private{}, std::move(core), std::move(sessionStore),
                                          std::move(authClient), std::move(tokenRevoker), skew,
                                          std::move(now));
}

// lastWrite_ starts as a task that just returns true, so the first real write has a predecessor to
// wait for. It is spawned on core_, which therefore has to be declared before it in the class.
SessionManager::SessionManager(Private, Executor core, std::shared_ptr<SessionStore> sessionStore,
                               std::shared_ptr<SessionRefresher> authClient,
                               std::shared_ptr<TokenRevoker> tokenRevoker, TimeInterval skew,
                               Now now)
    : core_(std::move(core)),
      sessionStore_(std::move(sessionStore)),
      authClient_(std::move(authClient)),
      tokenRevoker_(std::move(tokenRevoker)),
      skew_(skew),
      now_(std::move(now)),
      logger_(Log::logger("Authentication")),
      lastWrite_(Task<bool>::spawn(core_, []() -> asio::awaitable<bool> { co_return true; })) {
  // The unbounded buffer keeps events that are announced before anyone reads the stream.
  auto [stream, continuation] = AsyncStream<SessionEvent>::make(StreamBuffering::unbounded());
  sessionEvents_ = std::move(stream);
  events_ = std::move(continuation);
}

// Nothing more is announced once the manager is gone: its reader sees the end.
SessionManager::~SessionManager() {
  events_.finish();
}

template <class T, class Operation>
asio::awaitable<T> SessionManager::onCore(Operation operation) {
  // The task keeps the manager alive until the operation is over.
  auto body = [self = shared_from_this(), operation = std::move(operation)]() {
    return operation(*self);
  };
  // An asio awaitable starts only when awaited, so nothing is spawned before that, and the manager
  // must still be owned at that moment.
  const auto task = Task<T>::spawn(core_, std::move(body));
  co_return co_await task.value();
}

// ---- token operations ----

asio::awaitable<TokenOutcome> SessionManager::tokenOutcome() {
  return onCore<TokenOutcome>([](SessionManager& m) { return m.tokenOutcomeOnCore(false); });
}

asio::awaitable<TokenOutcome> SessionManager::tokenAfterForcedRefresh() {
  return onCore<TokenOutcome>([](SessionManager& m) { return m.tokenOutcomeOnCore(true); });
}

// Reads the store if that has not succeeded yet, then returns the held token or goes through
// sharedRefresh. `forced` skips the lifetime check, not the joining of a refresh already running.
asio::awaitable<TokenOutcome> SessionManager::tokenOutcomeOnCore(bool forced) {
  if (std::holds_alternative<Unread>(phase_)) co_await readStoredSession();
  const Session* session = held();
  if (session == nullptr) {
    // Still unread after the attempt means the store could not be read, so a session may exist;
    // otherwise it is known that there is none.
    co_return std::holds_alternative<Unread>(phase_) ? TokenOutcome::temporarilyUnavailable()
                                                     : TokenOutcome::unauthenticated();
  }
  if (!forced) {
    // With a skew of 60, a token with 61 seconds left is returned as it is and one with exactly 60
    // is refreshed.
    const TimeInterval remaining = session->accessTokenExpiresAt().timeIntervalSince(now_());
    // A NaN compares false and is refreshed like an expired token.
    if (remaining > skew_)
      co_return TokenOutcome::token(session->accessToken(), session->sessionKey());
  }
  // `session` points into phase_, which other operations can replace during the wait, so the
  // refresh works on a copy.
  const Session current = *session;
  const RefreshResult result = co_await sharedRefresh(current);
  switch (result.kind) {
    case RefreshResult::Kind::session:
      co_return TokenOutcome::token(result.session->accessToken(), result.session->sessionKey());
    case RefreshResult::Kind::transient:
      co_return TokenOutcome::temporarilyUnavailable();
    case RefreshResult::Kind::unavailable:
      break;
  }
  co_return TokenOutcome::unauthenticated();
}

asio::awaitable<void> SessionManager::readStoredSession() {
  const SessionLoad load = co_await sessionStore_->load();
  // Another operation may have read, begun or ended meanwhile.
  if (!std::holds_alternative<Unread>(phase_)) co_return;
  if (load.kind() == SessionLoad::Case::present) {
    // No write is queued, as the store already holds this session.
    phase_ = Active{*load.session()};
  } else if (load.kind() == SessionLoad::Case::unreadable) {
    // phase_ stays Unread, which is what makes the next operation try the store again.
    logger_.notice("session unreadable — will read again");
  } else {
    logger_.notice("no stored session — announcing absent");
    co_await closeSession(SessionEnd::absent);
  }
}

// GCC 12 inlines asio's frame allocation down to ::operator new but not the
// frame's own operator delete, and reports the pair in these two coroutines
// as mismatched: a false positive of that compiler.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

asio::awaitable<SessionManager::RefreshResult> SessionManager::sharedRefresh(Session session) {
  // Callers that arrive during a refresh share its result: three expired requests at once cause
  // one refresh. Separate ones would each send the same refresh token, which a server that rotates
  // tokens may accept only once.
  if (inflight_) {
    // Copied because inflight_ can be reset while this caller waits.
    const Task<RefreshResult> joined = *inflight_;
    co_return co_await joined.value();
  }
  if (!session.refreshToken()) {
    // Without a refresh token no renewal can ever succeed, so the session ends here and no request
    // is made.
    logger_.notice("refresh slot empty — ending the session");
    co_await closeSession(SessionEnd::rejected);
    co_return RefreshResult{RefreshResult::Kind::unavailable, std::nullopt};
  }
  auto body = [self = shared_from_this(), session]() { return self->attemptRefresh(session); };
  const auto task = Task<RefreshResult>::spawn(core_, std::move(body));
  // Set before the first suspension, so that no other caller can find inflight_ empty and start a
  // second refresh.
  inflight_ = task;
  const RefreshResult result = co_await task.value();
  // A begin or an ending may have dropped it, and a later refresh replaced it.
  if (inflight_ && *inflight_ == task) inflight_.reset();
  co_return result;
}

// Asks the auth client at most twice, sorts the result into refreshed, rejected or transient, and
// leaves any change of state to applyOutcome.
asio::awaitable<SessionManager::RefreshResult> SessionManager::attemptRefresh(Session session) {
  std::optional<Session> renewed;
  std::exception_ptr failure;
  try {
    renewed = co_await authClient_->refresh(session);
  } catch (...) {
    // The exception is kept for later because C++ does not allow co_await inside a handler, and
    // the retry needs one.
    failure = std::current_exception();
  }
  if (failure && isAuthError(failure, {AuthErrorCase::networkTimeout})) {
    logger_.notice("refresh timed out — retrying once");
    // Cleared so that a successful retry leaves no failure behind. A second timeout is not retried
    // and ends as transient.
    failure = nullptr;
    try {
      renewed = co_await authClient_->refresh(session);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Transient is the default: only the two listed errors end the session, and any unknown failure
  // keeps it.
  RefreshOutcome outcome{RefreshOutcome::Kind::transient, std::nullopt};
  if (renewed) {
    outcome = RefreshOutcome{RefreshOutcome::Kind::refreshed, std::move(renewed)};
  } else if (isAuthError(failure,
                         {AuthErrorCase::refreshTokenMissing, AuthErrorCase::refreshRejected})) {
    outcome = RefreshOutcome{RefreshOutcome::Kind::rejected, std::nullopt};
  } else {
    logger_.error("refresh failed (transient, session preserved): {}",
                  {pub(errorTypeName(failure))});
  }
  co_return co_await applyOutcome(std::move(outcome), std::move(session));
}

#pragma GCC diagnostic pop

// An outcome counts only if the held session still equals the one that was refreshed; a late
// answer must not overwrite or end a newer session.
asio::awaitable<SessionManager::RefreshResult> SessionManager::applyOutcome(RefreshOutcome outcome,
                                                                            Session refreshed) {
  const Session* current = held();
  if (current != nullptr && *current == refreshed) {
    switch (outcome.kind) {
      case RefreshOutcome::Kind::refreshed: {
        const Session renewed = *outcome.session;
        phase_ = Active{renewed};
        auto save = [store = sessionStore_, renewed]() { return saveSession(store, renewed); };
        // The write is not awaited, so the new token is returned without waiting for the store. If
        // the save fails, runWrite logs it and the renewed session stays in memory.
        enqueueWrite(std::move(save));
        logger_.info("refresh succeeded");
        co_return RefreshResult{RefreshResult::Kind::session, renewed};
      }
      case RefreshOutcome::Kind::rejected:
        logger_.notice("refresh rejected by server — ending the session");
        co_await closeSession(SessionEnd::rejected);
        co_return RefreshResult{RefreshResult::Kind::unavailable, std::nullopt};
      case RefreshOutcome::Kind::transient:
        break;
    }
    co_return RefreshResult{RefreshResult::Kind::transient, std::nullopt};
  }
  // A begin or an adopted renewal replaced the session: the renewed tokens
  // belong to no held session and are dropped.
  if (current != nullptr) co_return RefreshResult{RefreshResult::Kind::transient, std::nullopt};
  // No session is held any more, so the waiting callers get unauthenticated instead of a token
  // from an ended session.
  co_return RefreshResult{RefreshResult::Kind::unavailable, std::nullopt};
}

// ---- the write chain ----

Task<bool> SessionManager::enqueueWrite(WriteOperation operation) {
  // Each write takes the task before it and becomes lastWrite_ itself. A save queued before a
  // clear is thus over when the clear starts and cannot bring the session back. There is no
  // suspension in between, so the chain follows the order of calls.
  auto body = [previous = lastWrite_, operation = std::move(operation), logger = logger_]() {
    return runWrite(previous, operation, logger);
  };
  const auto task = Task<bool>::spawn(core_, std::move(body));
  lastWrite_ = task;
  return task;
}

// Works on copies and never touches the manager, so queued writes do not depend on it being alive.
asio::awaitable<bool> SessionManager::runWrite(Task<bool> previous, WriteOperation operation,
                                               Logger logger) {
  try {
    (void)co_await previous.value();
  } catch (...) {
    // Its result does not matter, only that it is over.
  }
  std::exception_ptr failure;
  try {
    co_await operation();
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed write becomes false instead of an exception; callers that need the store changed must
  // look at the result.
  if (!failure) co_return true;
  logger.error("session mirror write failed: {}", {pub(errorTypeName(failure))});
  co_return false;
}

// ---- rejection ----

asio::awaitable<void> SessionManager::rejectSession() {
  return onCore<void>([](SessionManager& m) { return m.rejectHeldSessionOnCore(); });
}

asio::awaitable<void> SessionManager::rejectHeldSessionOnCore() {
  // A session still unread is left alone: only one that was held can have had its token refused.
  if (held() == nullptr) co_return;
  logger_.error("session ended: API rejected a freshly refreshed token");
  co_await closeSession(SessionEnd::rejected);
}

asio::awaitable<bool> SessionManager::rejectSession(std::string ifSessionIs) {
  auto operation = [thumbprint = std::move(ifSessionIs)](SessionManager& m) {
    return m.rejectSessionOnCore(thumbprint);
  };
  return onCore<bool>(std::move(operation));
}

// True means the held session matched and was ended and cleared. False means it did not match or
// none was held; the stored copy was then checked too, and false does not tell whether it was
// cleared.
asio::awaitable<bool> SessionManager::rejectSessionOnCore(std::string thumbprint) {
  if (std::holds_alternative<Unread>(phase_)) co_await readStoredSession();
  if (std::holds_alternative<Unread>(phase_)) throw SessionReadFailure();
  if (const Session* session = held()) {
    if (session->sessionKey().thumbprint() == thumbprint) {
      const bool cleared = co_await closeSession(SessionEnd::rejected);
      if (cleared) co_return true;
      // The session has already ended in memory and been announced; the throw says only that its
      // stored copy may remain.
      throw SessionRejectionFailure();
    }
  }
  // Queued on the chain so that it sees the store after earlier saves. A direct load could miss a
  // matching session that is still being written.
  auto clear = [store = sessionStore_, thumbprint]() { return clearStoredCopy(store, thumbprint); };
  const Task<bool> write = enqueueWrite(std::move(clear));
  const bool written = co_await write.value();
  if (written) co_return false;
  throw SessionRejectionFailure();
}

// ---- begin and hand-over ----

asio::awaitable<std::shared_ptr<BegunSession>> SessionManager::begin(Session session) {
  auto operation = [session = std::move(session)](SessionManager& m) {
    return m.beginOnCore(session);
  };
  return onCore<std::shared_ptr<BegunSession>>(std::move(operation));
}

// Makes the session current at once, then waits for its save and announces it only when that
// succeeded. If it was closed or replaced during the wait, the steps after it leave the newer
// state alone.
asio::awaitable<std::shared_ptr<BegunSession>> SessionManager::beginOnCore(Session session) {
  const Phase previous = phase_;
  // From here on the older handle's discard does nothing.
  if (handOver_) handOver_->begun->markEnded();
  phase_ = Active{session};
  // A refresh of the old session runs on, but applyOutcome will find another session held and drop
  // its tokens.
  inflight_.reset();
  if (const auto* old = std::get_if<Active>(&previous)) {
    // Started before the save is known to succeed, so the old session cannot be restored if it
    // fails.
    if (old->session.refreshToken()) startRevocation(*old->session.refreshToken());
  }
  // The number tells hand-overs apart: once 5 is current, giving up number 4 has no effect.
  const std::int64_t number = ++handOvers_;
  // The pointer is weak because the manager holds the handle and the handle holds this callback; a
  // shared one would keep them all alive in a circle.
  auto giveUpSession = [manager = weak_from_this(), number](SessionEnd end) {
    return giveUp(manager, number, end);
  };
  auto begun = std::make_shared<BegunSession>(std::move(giveUpSession));
  handOver_ = HandOver{number, begun, false};

  auto save = [store = sessionStore_, session]() { return saveSession(store, session); };
  const Task<bool> write = enqueueWrite(std::move(save));
  const bool saved = co_await write.value();

  // Another begin or an ending may have run during the wait; then this hand-over is no longer the
  // current one.
  const bool stillHeld = handOver_ && handOver_->number == number;
  if (saved) {
    if (stillHeld && !handOver_->isAnnounced) {
      handOver_->isAnnounced = true;
      announce(SessionEvent::began());
    }
    // Returned even when the session was replaced or ended during the save; its handle is then
    // already marked ended.
    co_return begun;
  }
  if (stillHeld) {
    if (std::holds_alternative<Active>(previous)) {
      // The previous session is gone (its refresh token is being revoked) and
      // the new one could not be stored: nothing usable is left.
      co_await closeSession(SessionEnd::rejected);
    } else {
      // Nothing was revoked or announced, so going back is enough. If the earlier phase was
      // Unread, the next operation reads the store again.
      phase_ = previous;
      handOver_.reset();
    }
  }
  // Also thrown when a newer session has taken over; that one is not touched.
  throw SessionBeginFailure();
}

asio::awaitable<void> SessionManager::giveUp(std::weak_ptr<SessionManager> manager,
                                             std::int64_t number, SessionEnd end) {
  // With the manager gone there is no session left to give up, so this returns quietly.
  const std::shared_ptr<SessionManager> self = manager.lock();
  if (!self) co_return;
  // From whatever executor the handle's owner is on, onto the manager's.
  auto operation = [number, end](SessionManager& m) { return m.giveUpOnCore(number, end); };
  co_await self->onCore<void>(std::move(operation));
}

asio::awaitable<void> SessionManager::giveUpOnCore(std::int64_t number, SessionEnd end) {
  // A handle of an older hand-over never ends a newer session.
  if (!handOver_ || handOver_->number != number) co_return;
  co_await endSession(end);
}

// ---- endings ----

asio::awaitable<bool> SessionManager::closeSession(SessionEnd end) {
  // Everything up to the wait for the write runs without suspension, so other operations see the
  // session either held or fully ended. It also runs when none was held, and still clears the
  // store and announces the end.
  phase_ = None{};
  inflight_.reset();
  if (handOver_) {
    // The stream never shows an ending of a hand-over without its beginning.
    if (!handOver_->isAnnounced) {
      handOver_->isAnnounced = true;
      announce(SessionEvent::began());
    }
    const std::shared_ptr<BegunSession> begun = std::move(handOver_->begun);
    handOver_.reset();
    begun->markEnded();
  }
  auto clear = [store = sessionStore_]() { return clearSession(store); };
  // Queued before the ending is announced: a reader who begins a new session on that event has its
  // save placed after this clear.
  const Task<bool> write = enqueueWrite(std::move(clear));
  announce(SessionEvent::ended(end));
  // False means the store could not be cleared and may still hold the session, although it has
  // ended in memory.
  const bool cleared = co_await write.value();
  co_return cleared;
}

// The refresh token has to be picked up first, because closeSession drops the session that holds
// it.
asio::awaitable<void> SessionManager::endSession(SessionEnd end) {
  std::optional<std::string> refreshToken;
  if (const Session* session = held()) {
    refreshToken = session->refreshToken();
  } else if (std::holds_alternative<Unread>(phase_)) {
    const SessionLoad load = co_await sessionStore_->load();
    // The phase is checked again after the load. If another operation made a session active
    // meanwhile, that one is about to be closed, so its token is taken instead.
    if (load.kind() == SessionLoad::Case::present && std::holds_alternative<Unread>(phase_)) {
      refreshToken = load.session()->refreshToken();
    } else if (const Session* now = held()) {
      refreshToken = now->refreshToken();
    }
  }
  co_await closeSession(end);
  // Only started, not awaited: the caller waits for the clearing of the store but not for the
  // server.
  if (refreshToken) startRevocation(*refreshToken);
}

asio::awaitable<void> SessionManager::signOut() {
  return onCore<void>([](SessionManager& m) { return m.endSession(SessionEnd::signedOut); });
}

asio::awaitable<void> SessionManager::discard() {
  return onCore<void>([](SessionManager& m) { return m.endSession(SessionEnd::discarded); });
}

asio::awaitable<void> SessionManager::endAbsentSession() {
  return onCore<void>([](SessionManager& m) { return m.endAbsentSessionOnCore(); });
}

asio::awaitable<void> SessionManager::endAbsentSessionOnCore() {
  const Session* session = held();
  if (session == nullptr) co_return;
  bool keyGone = false;
  // Computing the thumbprint rebuilds the key, which makes it a test of whether the key can still
  // be used.
  try {
    (void)session->sessionKey().thumbprint();
  } catch (const SessionKeyError&) {
    keyGone = true;
  }
  if (!keyGone) co_return;
  logger_.notice("session ended: its key is gone");
  // No revocation is started on this path, even if the session has a refresh token.
  co_await closeSession(SessionEnd::absent);
}

// ---- reading ----

asio::awaitable<void> SessionManager::rereadStoredSession() {
  return onCore<void>([](SessionManager& m) { return m.rereadStoredSessionOnCore(); });
}

asio::awaitable<void> SessionManager::rereadStoredSessionOnCore() {
  const Session* session = held();
  if (session == nullptr) co_return;
  // Copied to tell after the load whether the same session is still held; the pointer may be stale
  // by then.
  const Session current = *session;
  const SessionLoad load = co_await sessionStore_->load();
  if (load.kind() != SessionLoad::Case::present) co_return;
  const Session& stored = *load.session();
  // Only a strictly later renewal of the very session still held is adopted.
  const Session* now = held();
  if (now == nullptr || !(*now == current) || !stored.isRenewal(current)) co_return;
  // The renewal came from the store, so no write is queued, and no event is sent because the
  // session goes on.
  phase_ = Active{stored};
  logger_.info("adopted a renewal stored outside the app");
}

asio::awaitable<std::optional<SessionKey>> SessionManager::currentSession() {
  return onCore<std::optional<SessionKey>>(
      [](SessionManager& m) { return m.currentSessionOnCore(); });
}

asio::awaitable<std::optional<SessionKey>> SessionManager::currentSessionOnCore() {
  if (std::holds_alternative<Unread>(phase_)) co_await readStoredSession();
  if (const Session* session = held()) co_return session->sessionKey();
  // Throwing keeps "could not be read" apart from "there is none", which is returned as an empty
  // value.
  if (std::holds_alternative<Unread>(phase_)) throw SessionReadFailure();
  co_return std::nullopt;
}

// ---- helpers ----

void SessionManager::startRevocation(std::string refreshToken) {
  // Captures the revoker and the token but not the manager, so a slow revocation does not keep the
  // manager alive.
  auto body = [revoker = tokenRevoker_, refreshToken]() {
    return revokeToken(revoker, refreshToken);
  };
  revocation_ = Task<void>::spawn(core_, std::move(body));
}

void SessionManager::announce(SessionEvent event) {
  events_.yield(event);
}

const Session* SessionManager::held() const {
  // The result points into phase_ and is good only until that is assigned again, so callers copy
  // the session before they suspend.
  const auto* active = std::get_if<Active>(&phase_);
  return active != nullptr ? &active->session : nullptr;
}

}  // namespace kavori
