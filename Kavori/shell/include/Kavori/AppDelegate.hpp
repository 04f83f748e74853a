#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>

#include "Kavori/AppQuit.hpp"
#include "Kavori/Composition.hpp"
#include "Kavori/SetupWindowHost.hpp"
#include "MacCore/AppRun.hpp"
#include "MacCore/AppStart.hpp"
#include "MacCore/MenuBar.hpp"
#include "MacCore/Setup.hpp"
#include "MacCore/SetupOpening.hpp"
#include "MacCore/SetupWindow.hpp"
#include "platform/Async.hpp"
#include "platform/CoreBridge.hpp"

namespace kavori {

// The app's delegate: holds the composition for the app's life, makes the
// menu-bar model, the setup opening and the run object on first use, serves
// the core's setup window over the GUI's window host, and answers the app's
// launch, its reopens, the setup window's closing and the quit.
//
// Lives on the core executor; the window host is called through the bridge,
// on the GUI thread.
class AppDelegate final : public SetupWindow, public std::enable_shared_from_this<AppDelegate> {
  struct Private {};

 public:
  // The host's closed windows come back through `bridge`. The bridge must
  // outlive the delegate.
  static std::shared_ptr<AppDelegate> make(std::shared_ptr<Composition> composition,
                                           std::shared_ptr<SetupWindowHost> host,
                                           const CoreBridge& bridge, std::shared_ptr<AppQuit> quit);
  AppDelegate(Private, std::shared_ptr<Composition> composition,
              std::shared_ptr<SetupWindowHost> host, const CoreBridge& bridge,
              std::shared_ptr<AppQuit> quit);
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  const Composition& composition() const { return *composition_; }
  std::shared_ptr<MenuBar> menuBar();
  std::shared_ptr<SetupOpening> setupOpening();
  std::shared_ptr<AppRun> run();
  // The flow of the setup window that is open, if any.
  const std::shared_ptr<Setup>& setup() const { return setup_; }

  // The app has launched: its loops start, with the handling of `start`.
  void didFinishLaunching(AppStart start);
  // The app was opened again (a later start handed over to it): the
  // opening of a start by the person, whatever started it.
  void reopen();
  // The quit asked for by the person (the menu, Ctrl+Q) or a signal.
  void requestQuit(AppQuit::Source source) { quit_->requestQuit(source); }

  // SetupWindow.
  bool isVisible() const override;
  asio::awaitable<void> open() override;

  // A setup window closed. Only the window of the open flow counts: a notice
  // from an older window must not end a newer flow.
  void windowClosed(SetupWindowHost::Window window);

  // Cancels the loops and waits for them to end.
  asio::awaitable<void> stop();

 private:
  std::shared_ptr<Composition> composition_;
  std::shared_ptr<SetupWindowHost> host_;
  const CoreBridge& bridge_;
  std::shared_ptr<AppQuit> quit_;
  std::shared_ptr<MenuBar> menuBar_;
  std::shared_ptr<SetupOpening> setupOpening_;
  std::shared_ptr<AppRun> run_;
  std::vector<Task<void>> feeds_;
  // The window shown last, and whether it still is.
  std::optional<SetupWindowHost::Window> setupWindow_;
  bool windowShown_ = false;
  // The open flow, and the window it was made for.
  std::shared_ptr<Setup> setup_;
  std::optional<SetupWindowHost::Window> flowWindow_;
  Task<void> running_;
  std::vector<Task<void>> reopens_;
};

}  // namespace kavori
