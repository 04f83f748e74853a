#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <type_traits>
#include <variant>

#include "AppFoundation/Diagnostics.hpp"
#include "AppFoundation/SessionEnd.hpp"
#include "MacCore/MenuBarPasses.hpp"
#include "MacCore/ProfessionalPasskeys.hpp"
#include "MacCore/RejectedSessionNote.hpp"
#include "MacCore/SetupMemory.hpp"
#include "auth/BegunSession.hpp"
#include "auth/Session.hpp"
#include "auth/SessionOwner.hpp"
#include "platform/Async.hpp"

namespace kavori {

// The app's view of the session's lifetime. The session itself belongs to
// the session owner; the app session keeps the rest of the Mac in step with
// what the owner announces: the passkeys (through the professional-passkey
// facade), the remembered setup state, the catch-up passes and the
// diagnostics' session-end fact.
//
// Its lane runs sign-in's opening reset and its begin, sign-out, setup's
// discarding of a begun session and the handling of every session end one
// at a time, in the order they were queued. Each lane operation is a task of
// its own: it runs to its end even when whoever queued it is cancelled.
//
// Lives on the core executor for the app's life: lane operations and the
// watch refer to it until they end.
class AppSession {
 public:
  // The owner's begin as the lane hands it back: the begun session, or why
  // it could not be stored.
  using Begun = std::variant<std::shared_ptr<BegunSession>, SessionBeginFailure>;

  // `core` is where lane operations run.
  AppSession(std::shared_ptr<SessionOwner> sessions, std::shared_ptr<ProfessionalPasskeys> passkeys,
             std::shared_ptr<SetupMemory> memory, RejectedSessionNote rejectedSession,
             std::shared_ptr<Diagnostics> diagnostics, Executor core);
  AppSession(const AppSession&) = delete;
  AppSession& operator=(const AppSession&) = delete;

  ProfessionalPasskeys& passkeys() const { return *passkeys_; }

  // Handles the owner's events one at a time, each in full before the next:
  // a begun session records the setup state "setUp"; an ended one reports
  // the session-end fact and is handled on the lane. `changed` is awaited
  // after every event. Returns when the owner's stream ends (its reader is
  // cancelled). `passes` must outlive the watch.
  asio::awaitable<void> watch(MenuBarPasses& passes,
                              std::function<asio::awaitable<void>()> changed);

  // Ends the session the extension noted as rejected, if it is still held,
  // and removes the note once that was asked without failure and the note is
  // unchanged. Never fails: a failure leaves the note for the next call.
  asio::awaitable<void> endRejectedSession();

  // The person's sign-out: the end of the session, on the lane.
  asio::awaitable<void> signOut();

  // Resets the passkeys and signs out a session that is held or cannot be
  // read. Lane operations only (inLane).
  asio::awaitable<void> endSession();

  // Hands a signed-in session to the owner and, once it is stored, opens the
  // passkey credential set. A lane operation.
  asio::awaitable<Begun> begin(Session session);

  // Gives up a session that setup began: resets the passkeys and ends it as
  // discarded, unless it ended already and another session is held (or the
  // store cannot be read). A lane operation.
  asio::awaitable<void> discard(std::shared_ptr<BegunSession> begun);

  // Runs `operation` (a callable giving an asio::awaitable) on the lane once
  // every operation queued before it has ended, and gives its result or
  // rethrows its failure. The caller's cancellation neither stops the
  // operation nor ends this wait.
  template <class Operation>
  std::invoke_result_t<Operation&> inLane(Operation operation);

 private:
  asio::awaitable<void> handleEnd(SessionEnd reason, MenuBarPasses& passes);

  std::shared_ptr<SessionOwner> sessions_;
  std::shared_ptr<ProfessionalPasskeys> passkeys_;
  std::shared_ptr<SetupMemory> memory_;
  RejectedSessionNote rejectedSession_;
  std::shared_ptr<Diagnostics> diagnostics_;
  Executor core_;
  // The newest lane operation's waiter; the next operation starts after it.
  Task<void> lane_;
};

template <class Operation>
std::invoke_result_t<Operation&> AppSession::inLane(Operation operation) {
  using T = typename std::invoke_result_t<Operation&>::value_type;
  // Both tasks are made before anything is awaited, so the next caller
  // queues behind this operation even while this one has not started.
  const Task<void> previous = lane_;
  auto afterPrevious = [previous,
                        operation = std::move(operation)]() mutable -> asio::awaitable<T> {
    if (previous) co_await previous.value();
    co_return co_await operation();
  };
  const Task<T> work = Task<T>::spawn(core_, std::move(afterPrevious));
  // The lane waits for the work, whatever its end; only the caller hears of
  // a failure.
  auto waiter = [work]() -> asio::awaitable<void> {
    try {
      co_await work.value();
    } catch (...) {
    }
  };
  lane_ = Task<void>::spawn(core_, std::move(waiter));
  co_return co_await work.value();
}

}  // namespace kavori
