#pragma once

#include <functional>
#include <map>
#include <memory>

#include "Kavori/DSTokens.hpp"
#include "Kavori/QuickSetupWindow.hpp"
#include "Kavori/SetupWindowHost.hpp"
#include "platform/CoreBridge.hpp"

class QQmlEngine;

namespace kavori {

// The app's setup windows (QuickSetupWindow, the setup view over its flow) on
// the GUI thread. A window is made when its flow shows it and let go of once
// it has closed, which cancels the work its pages held.
class QuickSetupWindowHost final : public SetupWindowHost {
 public:
  // `engine` has the views' module and outlives the host, as do the tokens
  // and the bridge. `openPasswordSettings` opens the desktop's users
  // settings; `openPopover` the tray icon's popover, as a click on the icon
  // does, or says that there is none to open.
  QuickSetupWindowHost(QQmlEngine& engine, DSTokens& tokens, const CoreBridge& bridge,
                       std::function<void()> openPasswordSettings,
                       std::function<void()> openPopover);
  ~QuickSetupWindowHost() override;

  // The window shown for `window`, while it is open.
  QuickSetupWindow* window(Window window) const;
  // Lets go of every window, telling no one (the app quits): before the
  // core stops, so that the work their views hold on it ends with them.
  // Shows none from then on, though the core may still ask while it winds
  // down.
  void letGoOfWindows() {
    lettingGo_ = true;
    windows_.clear();
  }

  void onClosed(Closed closed) override { closed_ = std::move(closed); }
  Window makeWindow() override { return ++made_; }
  SetupAnchor anchor(Window window) override;
  void show(Window window, std::shared_ptr<Setup> setup) override;
  void bringForward(Window window) override;
  void openPopover() override;

 private:
  QQmlEngine& engine_;
  DSTokens& tokens_;
  const CoreBridge& bridge_;
  std::function<void()> openPasswordSettings_;
  std::function<void()> openPopover_;
  Closed closed_;
  Window made_ = 0;
  std::map<Window, std::unique_ptr<QuickSetupWindow>> windows_;
  bool lettingGo_ = false;
};

}  // namespace kavori
