#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <variant>

#include "MacCore/AppSession.hpp"
#include "MacCore/AppStart.hpp"
#include "MacCore/MenuBarPasses.hpp"
#include "MacCore/ProviderStartNote.hpp"
#include "MacCore/RunLoopMenuBar.hpp"
#include "MacCore/SetupOpening.hpp"
#include "auth/SessionOwner.hpp"
#include "platform/Async.hpp"
#include "platform/AsyncStream.hpp"
#include "platform/Clock.hpp"

namespace kavori {

// The app's top-level loop: for the app's life, side by side, the session
// watch, a refresh of the menu bar every 5 s and whenever the catch-up passes
// change, the handling of the launch followed by the catch-up scheduler, and
// detailed-diagnostics reports every 60 s. Opening the app (at launch, and at
// every reopen) decides whether the setup window opens and reacts to the
// extension having started the app.
//
// Lives on the core executor for the app's life.
class AppRun {
 public:
  static constexpr TimeInterval statusInterval = 5;
  static constexpr TimeInterval reportInterval = 60;

  // The two streams are read once, by the scheduler. `clock` paces the loops
  // and dates the start note.
  AppRun(std::shared_ptr<RunLoopMenuBar> menuBar, std::shared_ptr<SetupOpening> setup,
         std::shared_ptr<SessionOwner> sessions, std::shared_ptr<AppSession> appSession,
         ProviderStartNote providerStart, std::shared_ptr<MenuBarPasses> catchUp,
         AsyncStream<std::monostate> assertionsAnswered, AsyncStream<std::monostate> wakes,
         std::shared_ptr<Clock> clock, Executor core);
  AppRun(const AppRun&) = delete;
  AppRun& operator=(const AppRun&) = delete;

  // Called once per launch; returns only after its task was cancelled and
  // every loop has ended.
  asio::awaitable<void> run(AppStart startedBy);
  // The app was opened, at launch with its start and at every reopen by the
  // person. Never fails.
  asio::awaitable<void> opened(AppStart start);
  // The session watch of the run, with the menu bar refreshed after every
  // event.
  asio::awaitable<void> watchSession();

 private:
  asio::awaitable<void> followCatchUp();
  asio::awaitable<void> launchThenSchedule(AppStart startedBy);
  asio::awaitable<void> sendReports();

  std::shared_ptr<RunLoopMenuBar> menuBar_;
  std::shared_ptr<SetupOpening> setup_;
  std::shared_ptr<SessionOwner> sessions_;
  std::shared_ptr<AppSession> appSession_;
  ProviderStartNote providerStart_;
  std::shared_ptr<MenuBarPasses> catchUp_;
  AsyncStream<std::monostate> assertionsAnswered_;
  AsyncStream<std::monostate> wakes_;
  std::shared_ptr<Clock> clock_;
  Executor core_;
};

}  // namespace kavori
