#pragma once

#include <asio/awaitable.hpp>

namespace kavori {

// The app's own windows in place of the system's prompt and settings page of
// passkey providers. Called from the core executor; never blocks it.
class ProviderSwitchWindows {
 public:
  virtual ~ProviderSwitchWindows() = default;

  // Asks the person whether to turn the provider on ("Turn On" or "Not
  // Now"); true for "Turn On". A prompt already showing is brought forward
  // and its answer shared. Never throws: a prompt that cannot be shown is
  // "Not Now".
  virtual asio::awaitable<bool> askToTurnOn() = 0;

  // Shows the settings window with the provider's switch (or brings it
  // forward), and returns once it shows; the switch turns the provider on and
  // off while the window stays. Throws StandInWindowError when it cannot be
  // shown.
  virtual asio::awaitable<void> openSettings() = 0;
};

}  // namespace kavori
