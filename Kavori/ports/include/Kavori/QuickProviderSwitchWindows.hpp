#pragma once

#include <memory>

#include "Kavori/ProviderSwitchWindows.hpp"
#include "platform/AppGroupCredentialIdentityStore.hpp"
#include "platform/CoreBridge.hpp"

class QQuickWindow;

namespace kavori {

class ProviderSwitchWindowsGui;

// The provider's prompt and settings window as Qt Quick windows in the
// desktop's own style. The settings window's switch sets and clears the
// provider's flag in `store` as the person moves it.
//
// Made and destroyed on the GUI thread; its operations are called on the core
// and hand their work to the GUI thread through `bridge`. Work that reaches
// the GUI thread after the windows have gone finds them gone: a prompt not
// shown is "Not Now", settings not shown a StandInWindowError.
class QuickProviderSwitchWindows final : public ProviderSwitchWindows {
 public:
  QuickProviderSwitchWindows(std::shared_ptr<AppGroupCredentialIdentityStore> store,
                             CoreBridge bridge);
  ~QuickProviderSwitchWindows() override;

  asio::awaitable<bool> askToTurnOn() override;
  asio::awaitable<void> openSettings() override;

  // The windows while they exist, for tests that drive them (GUI thread).
  QQuickWindow* promptWindow() const;
  QQuickWindow* settingsWindow() const;

 private:
  CoreBridge bridge_;
  // Held here alone; the GUI thread's jobs see it through weak references.
  std::shared_ptr<ProviderSwitchWindowsGui> gui_;
};

}  // namespace kavori
