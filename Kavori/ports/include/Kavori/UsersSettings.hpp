#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavori {

// The desktop's own settings of user accounts, where the person sets the
// login password that confirms their passkeys: what the setup window opens
// when the computer has no password yet.
class UsersSettings {
 public:
  // One program of the desktop, with the fixed arguments that open its page
  // of user accounts. Started as it stands: no shell ever sees it.
  struct Command {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    bool operator==(const Command&) const = default;
  };
  // The absolute path of the program named, when one is on the PATH.
  using FindProgram = std::function<std::optional<std::filesystem::path>(std::string_view name)>;

  // The settings program to start: first those of the desktops the session
  // names (`currentDesktop`, XDG_CURRENT_DESKTOP: "ubuntu:GNOME"), in the
  // order named; then any other that is installed. Nothing when none is.
  static std::optional<Command> command(std::string_view currentDesktop, const FindProgram& find);

  // Starts the settings program for the session's desktop and PATH, detached;
  // without one only a line is logged. Never blocks for long, never fails.
  static void open();
};

}  // namespace kavori
