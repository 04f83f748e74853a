#pragma once

#include <memory>

#include "Kavori/ProviderSwitchWindows.hpp"
#include "platform/AppGroupCredentialIdentityStore.hpp"

class QQuickWindow;

namespace kavori {

class ProviderSwitchWindowsGui;

// The provider's prompt and settings window as Qt Quick windows in the
// desktop's own style. The settings window's switch sets and clears the
// provider's flag in `store` as the person moves it.
//
// Made and destroyed on the GUI thread, once the core no longer calls it;
// its operations may be called from any thread (the core executor) and hand
// their work to the GUI thread.
class QuickProviderSwitchWindows final : public ProviderSwitchWindows {
 public:
  explicit QuickProviderSwitchWindows(std::shared_ptr<AppGroupCredentialIdentityStore> store);
  ~QuickProviderSwitchWindows() override;

  asio::awaitable<bool> askToTurnOn() override;
  asio::awaitable<void> openSettings() override;

  // The windows while they exist, for tests that drive them (GUI thread).
  QQuickWindow* promptWindow() const;
  QQuickWindow* settingsWindow() const;

 private:
  std::unique_ptr<ProviderSwitchWindowsGui> gui_;
};

}  // namespace kavori
