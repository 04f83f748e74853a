#include "MacCore/AppSession.hpp"

#include "AppFoundation/DeviceFact.hpp"
#include "MacCore/SessionRead.hpp"

namespace kavori {

AppSession::AppSession(std::shared_ptr<SessionOwner> sessions,
                       std::shared_ptr<ProfessionalPasskeys> passkeys,
                       std::shared_ptr<SetupMemory> memory, RejectedSessionNote rejectedSession,
                       std::shared_ptr<Diagnostics> diagnostics, Executor core)
    : sessions_(std::move(sessions)),
      passkeys_(std::move(passkeys)),
      memory_(std::move(memory)),
      rejectedSession_(std::move(rejectedSession)),
      diagnostics_(std::move(diagnostics)),
      core_(std::move(core)) {}

asio::awaitable<void> AppSession::watch(MenuBarPasses& passes,
                                        std::function<asio::awaitable<void>()> changed) {
  const AsyncStream<SessionEvent> events = sessions_->sessionEvents();
  for (;;) {
    const std::optional<SessionEvent> event = co_await events.next();
    if (!event) co_return;
    if (const auto reason = event->reason()) {
      diagnostics_->report(DeviceFact::sessionEnded(*reason));
      auto handling = [this, reason = *reason, &passes] { return handleEnd(reason, passes); };
      co_await inLane(std::move(handling));
    } else {
      memory_->write(SetupState::setUp);
    }
    co_await changed();
  }
}

asio::awaitable<void> AppSession::handleEnd(SessionEnd reason, MenuBarPasses& passes) {
  // A newer session already held, or a store that cannot be read now: tear
  // nothing down on a read that may tell otherwise later.
  const SessionRead now = co_await SessionRead::read(*sessions_);
  if (now.kind() != SessionRead::Case::absent) co_return;
  co_await passkeys_->reset();
  passes.sessionEnded();
  switch (reason) {
    case SessionEnd::signedOut:
    case SessionEnd::discarded:
      memory_->write(SetupState::notSetUp);
      break;
    case SessionEnd::rejected:
    case SessionEnd::absent:
      // Only a Mac that was set up has lost its session.
      if (memory_->read() == SetupState::setUp) memory_->write(SetupState::sessionEnded);
      break;
  }
}

asio::awaitable<void> AppSession::endRejectedSession() {
  const std::optional<std::string> noted = rejectedSession_.session();
  if (!noted) co_return;
  bool asked = false;
  try {
    co_await sessions_->rejectSession(*noted);
    asked = true;
  } catch (...) {
    // The note stays for the next call.
  }
  if (!asked) co_return;
  // The extension may have noted another session meanwhile: that note stays.
  if (rejectedSession_.session() == noted) rejectedSession_.clear();
}

asio::awaitable<void> AppSession::signOut() {
  auto end = [this] { return endSession(); };
  co_await inLane(std::move(end));
}

asio::awaitable<void> AppSession::endSession() {
  co_await passkeys_->reset();
  bool held = true;
  try {
    const std::optional<SessionKey> key = co_await sessions_->currentSession();
    held = key.has_value();
  } catch (...) {
    // A store that cannot be read may hold a session: sign it out.
  }
  if (held) co_await sessions_->signOut();
}

asio::awaitable<AppSession::Begun> AppSession::begin(Session session) {
  std::shared_ptr<BegunSession> begun;
  std::optional<SessionBeginFailure> failure;
  try {
    begun = co_await sessions_->begin(std::move(session));
  } catch (const SessionBeginFailure& notStored) {
    failure = notStored;
  }
  if (failure) co_return *failure;
  passkeys_->credentialSet().open();
  co_return begun;
}

asio::awaitable<void> AppSession::discard(std::shared_ptr<BegunSession> begun) {
  if (begun->isEnded()) {
    const SessionRead now = co_await SessionRead::read(*sessions_);
    if (now.kind() != SessionRead::Case::absent) co_return;
  }
  co_await passkeys_->reset();
  co_await begun->discard();
}

}  // namespace kavori
