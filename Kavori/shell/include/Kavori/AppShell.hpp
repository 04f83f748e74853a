#pragma once

#include <asio/io_context.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "Kavori/AppDelegate.hpp"
#include "Kavori/AppQuit.hpp"
#include "Kavori/Composition.hpp"
#include "Kavori/QuitSignals.hpp"
#include "Kavori/SetupWindowHost.hpp"
#include "Kavori/SingleInstance.hpp"
#include "MacCore/AppStart.hpp"
#include "platform/Async.hpp"
#include "platform/CoreBridge.hpp"

namespace kavori {

// The whole app below its views, as its entry runs it. Made on the GUI
// thread, which then runs the toolkit's loop; `launch` starts the core
// executor on a thread of its own, and from then on the two meet only by
// posting: the app's objects are the core's, the windows the GUI's.
//
// The app ends when its quit path says so: `endGui` is then posted to the
// GUI thread, which ends its loop and calls `stop`.
class AppShell {
 public:
  // `io` is the core executor's context and must outlive the shell, as must
  // the pool, the bridge and the signals. Builds the composition here.
  AppShell(asio::io_context& io, WorkerPool& workers, const CoreBridge& bridge,
           Composition::Platform platform, std::shared_ptr<SetupWindowHost> windows,
           SingleInstance instance, QuitSignals& signals, std::function<void()> endGui);
  ~AppShell();
  AppShell(const AppShell&) = delete;
  AppShell& operator=(const AppShell&) = delete;

  const std::shared_ptr<Composition>& composition() const { return composition_; }
  // The delegate, for the views; use it on the core.
  const std::shared_ptr<AppDelegate>& delegate() const { return delegate_; }

  // Starts the core's thread with the app's launch of kind `start`, the
  // answers to later starts and the quit signals. `reopened`, if any, runs
  // on the GUI thread after each later start has been handed to the app.
  void launch(AppStart start, std::function<void()> reopened = {});
  // The person's quit (the menu, Ctrl+Q); callable from the GUI thread.
  void requestQuit();
  // Stops the app's loops, lets go of its objects on the core, and then
  // stops the core's thread. Called on the GUI thread once its loop has
  // ended; waits a short while of real time for the loops to end and stops
  // the core in any case. `serveGui`, if given, runs the GUI thread's pending
  // jobs, and is called again and again meanwhile: some loops end only after
  // a job of theirs has run there (a sheet made or let go of on the GUI
  // thread), and would otherwise keep the core until the wait runs out.
  void stop(const std::function<void()>& serveGui = {});

 private:
  asio::awaitable<void> wind();

  asio::io_context& io_;
  WorkerPool& workers_;
  const CoreBridge& bridge_;
  std::shared_ptr<Composition> composition_;
  std::shared_ptr<AppQuit> quit_;
  std::shared_ptr<AppDelegate> delegate_;
  SingleInstance instance_;
  QuitSignals& signals_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  Task<void> serving_;
  Task<void> watchingSignals_;
  std::thread core_;
};

}  // namespace kavori
