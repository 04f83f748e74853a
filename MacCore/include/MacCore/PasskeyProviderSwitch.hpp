#pragma once

#include <asio/awaitable.hpp>

namespace kavori {

// The switch of this app's passkey provider in the system's settings of
// password and passkey providers. Called from the core executor; never
// blocks it.
class PasskeyProviderSwitch {
 public:
  virtual ~PasskeyProviderSwitch() = default;

  // Whether the system's credential identity store reports the provider as
  // enabled.
  virtual asio::awaitable<bool> isOn() = 0;
  // Presents the system's request to turn the provider on; true when the
  // person turned it on.
  virtual asio::awaitable<bool> askToTurnOn() = 0;
  // Opens the system's settings page of credential providers; throws when
  // the system cannot open it.
  virtual asio::awaitable<void> openSettings() = 0;
};

}  // namespace kavori
