#pragma once

namespace kavori {

// What the button of the popover's notice does.
enum class NoticeFix {
  // Opens the setup window.
  setUp,
  // Opens the system's settings of passkey providers.
  turnOnInSystemSettings,
  // Installs the waiting update, which restarts the app.
  restart,
};

}  // namespace kavori
