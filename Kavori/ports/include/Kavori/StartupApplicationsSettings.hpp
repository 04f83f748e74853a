#pragma once

#include <optional>
#include <string_view>

#include "Kavori/DesktopSettingsProgram.hpp"

namespace kavori {

// The desktop's own settings of the applications started at login, where
// the person allows the app's login item when the desktop refused it: what
// the popover's settings page opens. Not every desktop has such a page.
class StartupApplicationsSettings {
 public:
  using Command = DesktopSettingsProgram::Command;
  using FindProgram = DesktopSettingsProgram::FindProgram;

  // The settings program to start, as UsersSettings chooses its own: the
  // session's desktops first, then any other installed. Nothing when none is.
  static std::optional<Command> command(std::string_view currentDesktop, const FindProgram& find);

  // The session's desktop has a program for the page (on its PATH).
  static bool isAvailable();
  // Starts that program detached; without one only a line is logged. Never
  // blocks for long, never fails.
  static void open();
};

}  // namespace kavori
