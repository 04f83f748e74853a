#pragma once

#include <optional>
#include <string_view>

#include "Kavori/DesktopSettingsProgram.hpp"

namespace kavori {

// The desktop's own settings of user accounts, where the person sets the
// login password that confirms their passkeys: what the setup window opens
// when the computer has no password yet.
class UsersSettings {
 public:
  using Command = DesktopSettingsProgram::Command;
  using FindProgram = DesktopSettingsProgram::FindProgram;

  // The settings program to start: first those of the desktops the session
  // names (`currentDesktop`, XDG_CURRENT_DESKTOP: "ubuntu:GNOME"), in the
  // order named; then any other that is installed. Nothing when none is.
  static std::optional<Command> command(std::string_view currentDesktop, const FindProgram& find);

  // Starts the settings program for the session's desktop and PATH, detached;
  // without one only a line is logged. Never blocks for long, never fails.
  static void open();
};

}  // namespace kavori
