#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "AppFoundation/SessionEnd.hpp"
#include "auth/BegunSession.hpp"
#include "auth/RequestAuthorization.hpp"
#include "auth/Session.hpp"
#include "auth/SessionEvent.hpp"
#include "auth/SessionOwner.hpp"
#include "auth/SessionRefresher.hpp"
#include "auth/SessionStore.hpp"
#include "auth/TokenOutcome.hpp"
#include "auth/TokenRevoker.hpp"
#include "platform/Async.hpp"
#include "platform/AsyncStream.hpp"
#include "platform/Date.hpp"
#include "platform/Log.hpp"

namespace kavori {

// The one owner of the app's session: it holds the session in memory, reads
// the stored envelope the first time the session is needed, hands out access
// tokens with the key that signs for them, refreshes at most once at a time,
// writes every change back to the envelope in the order the changes happened,
// and announces beginnings and endings.
//
// An actor on the core executor: every operation runs there as a task of its
// own (so a caller's cancellation never cuts one short), and every step that
// follows a wait tests again what it relies on, since other operations run
// while one waits.
class SessionManager final : public std::enable_shared_from_this<SessionManager>,
                             public SessionOwner,
                             public RequestAuthorization {
  struct Private {};

 public:
  using Now = std::function<Date()>;

  // Touches neither the keychain nor the network: the envelope is read by the
  // first operation that needs the session.
  static std::shared_ptr<SessionManager> make(Executor core,
                                              std::shared_ptr<SessionStore> sessionStore,
                                              std::shared_ptr<SessionRefresher> authClient,
                                              std::shared_ptr<TokenRevoker> tokenRevoker,
                                              TimeInterval skew, Now now);

  SessionManager(Private, Executor core, std::shared_ptr<SessionStore> sessionStore,
                 std::shared_ptr<SessionRefresher> authClient,
                 std::shared_ptr<TokenRevoker> tokenRevoker, TimeInterval skew, Now now);
  ~SessionManager() override;
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  asio::awaitable<std::shared_ptr<BegunSession>> begin(Session session) override;
  asio::awaitable<void> signOut() override;
  asio::awaitable<void> discard() override;
  asio::awaitable<bool> rejectSession(std::string ifSessionIs) override;
  asio::awaitable<void> endAbsentSession() override;
  asio::awaitable<std::optional<SessionKey>> currentSession() override;
  AsyncStream<SessionEvent> sessionEvents() const override { return sessionEvents_; }
  asio::awaitable<void> rereadStoredSession() override;
  asio::awaitable<TokenOutcome> tokenOutcome() override;
  asio::awaitable<TokenOutcome> tokenAfterForcedRefresh() override;
  asio::awaitable<void> rejectSession() override;

 private:
  struct Unread {};
  struct None {};
  struct Active {
    Session session;
  };
  using Phase = std::variant<Unread, Active, None>;

  struct HandOver {
    std::int64_t number = 0;
    std::shared_ptr<BegunSession> begun;
    bool isAnnounced = false;
  };

  // A shared refresh as its waiting callers see it.
  struct RefreshResult {
    enum class Kind { session, transient, unavailable };
    Kind kind;
    std::optional<Session> session;
  };
  // What one refresh attempt produced, before it is applied.
  struct RefreshOutcome {
    enum class Kind { refreshed, rejected, transient };
    Kind kind;
    std::optional<Session> session;
  };

  using WriteOperation = std::function<asio::awaitable<void>()>;

  // Runs `operation(*this)` as a task of its own on the core executor and
  // waits for it: whoever calls, the operation runs on the manager's
  // executor, and a caller's cancellation never cuts it short.
  template <class T, class Operation>
  asio::awaitable<T> onCore(Operation operation);

  asio::awaitable<std::shared_ptr<BegunSession>> beginOnCore(Session session);
  asio::awaitable<bool> rejectSessionOnCore(std::string thumbprint);
  asio::awaitable<void> endAbsentSessionOnCore();
  asio::awaitable<std::optional<SessionKey>> currentSessionOnCore();
  asio::awaitable<void> rereadStoredSessionOnCore();
  asio::awaitable<TokenOutcome> tokenOutcomeOnCore(bool forced);
  asio::awaitable<void> rejectHeldSessionOnCore();
  asio::awaitable<void> giveUpOnCore(std::int64_t number, SessionEnd end);
  static asio::awaitable<void> giveUp(std::weak_ptr<SessionManager> manager, std::int64_t number,
                                      SessionEnd end);

  asio::awaitable<void> readStoredSession();
  asio::awaitable<RefreshResult> sharedRefresh(Session session);
  asio::awaitable<RefreshResult> attemptRefresh(Session session);
  asio::awaitable<RefreshResult> applyOutcome(RefreshOutcome outcome, Session refreshed);
  asio::awaitable<void> endSession(SessionEnd end);
  asio::awaitable<bool> closeSession(SessionEnd end);
  Task<bool> enqueueWrite(WriteOperation operation);
  static asio::awaitable<bool> runWrite(Task<bool> previous, WriteOperation operation,
                                        Logger logger);
  void startRevocation(std::string refreshToken);
  void announce(SessionEvent event);

  const Session* held() const;

  const Executor core_;
  const std::shared_ptr<SessionStore> sessionStore_;
  const std::shared_ptr<SessionRefresher> authClient_;
  const std::shared_ptr<TokenRevoker> tokenRevoker_;
  const TimeInterval skew_;
  const Now now_;
  const Logger logger_;

  Phase phase_ = Unread{};
  std::optional<HandOver> handOver_;
  std::int64_t handOvers_ = 0;
  std::optional<Task<RefreshResult>> inflight_;
  Task<bool> lastWrite_;
  std::optional<Task<void>> revocation_;
  AsyncStream<SessionEvent>::Continuation events_;
  AsyncStream<SessionEvent> sessionEvents_;
};

}  // namespace kavori
