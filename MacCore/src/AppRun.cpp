#include "MacCore/AppRun.hpp"

#include "MacCore/Pause.hpp"
#include "MacCore/SessionRead.hpp"
#include "platform/Observation.hpp"
#include "platform/TaskGroup.hpp"

namespace kavori {

AppRun::AppRun(std::shared_ptr<RunLoopMenuBar> menuBar, std::shared_ptr<SetupOpening> setup,
               std::shared_ptr<SessionOwner> sessions, std::shared_ptr<AppSession> appSession,
               ProviderStartNote providerStart, std::shared_ptr<MenuBarPasses> catchUp,
               AsyncStream<std::monostate> assertionsAnswered, AsyncStream<std::monostate> wakes,
               std::shared_ptr<Clock> clock, Executor core)
    : menuBar_(std::move(menuBar)),
      setup_(std::move(setup)),
      sessions_(std::move(sessions)),
      appSession_(std::move(appSession)),
      providerStart_(std::move(providerStart)),
      catchUp_(std::move(catchUp)),
      assertionsAnswered_(std::move(assertionsAnswered)),
      wakes_(std::move(wakes)),
      clock_(std::move(clock)),
      core_(std::move(core)) {}

asio::awaitable<void> AppRun::run(AppStart startedBy) {
  auto loops = [this, startedBy](TaskGroup<>& group) -> asio::awaitable<void> {
    group.addTask([this] { return watchSession(); });
    group.addTask([this] { return followCatchUp(); });
    // The scheduler's opening pass comes after the launch handling.
    group.addTask([this, startedBy] { return launchThenSchedule(startedBy); });
    group.addTask([this] { return sendReports(); });
    co_await menuBar_->refresh();
    for (;;) {
      const bool slept = co_await sleepUnlessCancelled(*clock_, statusInterval);
      // The run was cancelled: so are the other loops, which the group waits
      // for.
      if (!slept) {
        group.cancelAll();
        co_return;
      }
      co_await menuBar_->refresh();
    }
  };
  co_await withTaskGroup<void>(std::move(loops));
}

asio::awaitable<void> AppRun::watchSession() {
  RunLoopMenuBar* const menuBar = menuBar_.get();
  auto changed = [menuBar] { return menuBar->refresh(); };
  co_await appSession_->watch(*catchUp_, std::move(changed));
}

asio::awaitable<void> AppRun::followCatchUp() {
  MenuBarPasses* const catchUp = catchUp_.get();
  const AsyncStream<std::monostate> changes = observationChanges(core_, [catchUp] {
    (void)catchUp->pass();
    (void)catchUp->lastSynced();
  });
  for (;;) {
    const std::optional<std::monostate> change = co_await changes.next();
    if (!change) co_return;
    co_await menuBar_->refresh();
  }
}

asio::awaitable<void> AppRun::launchThenSchedule(AppStart startedBy) {
  co_await opened(startedBy);
  co_await catchUp_->watch(assertionsAnswered_, wakes_);
}

asio::awaitable<void> AppRun::sendReports() {
  co_await menuBar_->sendDueReports();
  for (;;) {
    const bool slept = co_await sleepUnlessCancelled(*clock_, reportInterval);
    if (!slept) co_return;
    co_await menuBar_->sendDueReports();
  }
}

asio::awaitable<void> AppRun::opened(AppStart start) {
  // The extension opened the app after the server rejected the session:
  // end it, keep the held session fresh, and show no setup window.
  const bool startedByTheProvider = providerStart_.take(clock_->now());
  co_await sessions_->rereadStoredSession();
  co_await appSession_->endRejectedSession();
  if (startedByTheProvider) {
    const SessionRead read = co_await SessionRead::read(*sessions_);
    if (read.isHeld()) co_await sessions_->tokenAfterForcedRefresh();
  }
  co_await menuBar_->refresh();
  // Never at login, after an update, or when the extension started the app.
  if (start != AppStart::byThePerson || startedByTheProvider) co_return;

  const SessionRead read = co_await SessionRead::read(*sessions_);
  // With a session, only a window already shown is brought forward.
  if (read.kind() != SessionRead::Case::absent && !setup_->window()->isVisible()) co_return;
  try {
    co_await setup_->open();
  } catch (...) {
    // A window that could not be shown is the app shell's to log.
  }
}

}  // namespace kavori
