#pragma once

#include <memory>

#include "Kavori/ProviderSwitchWindows.hpp"
#include "MacCore/PasskeyProviderSwitch.hpp"
#include "platform/AppGroupCredentialIdentityStore.hpp"
#include "platform/Async.hpp"
#include "platform/Log.hpp"

namespace kavori {

// The provider's switch: the enabled flag beside the credential identity
// list in the app-group container, which whatever starts the provider reads.
// The person turns it on through the app's own windows (ProviderSwitchWindows),
// which stand in for the system's prompt and settings page. The file work
// runs on the worker pool.
class SystemPasskeyProviderSwitch final : public PasskeyProviderSwitch {
 public:
  // The pool must outlive the switch.
  SystemPasskeyProviderSwitch(std::shared_ptr<AppGroupCredentialIdentityStore> store,
                              std::shared_ptr<ProviderSwitchWindows> windows, WorkerPool& pool);

  // Whether the flag is there.
  asio::awaitable<bool> isOn() override;
  // True at once when the flag is there already; otherwise the person is
  // asked, and "Turn On" sets the flag. A flag that cannot be set answers
  // false (and is logged): the provider is not on.
  asio::awaitable<bool> askToTurnOn() override;
  // The settings window; throws what the windows throw.
  asio::awaitable<void> openSettings() override;

 private:
  std::shared_ptr<AppGroupCredentialIdentityStore> store_;
  std::shared_ptr<ProviderSwitchWindows> windows_;
  WorkerPool& pool_;
  Logger log_;
};

}  // namespace kavori
