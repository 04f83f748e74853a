#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavori {

// A page of the desktop's own settings, as each desktop's settings program
// opens it. Shared by the pages the app opens (user accounts, startup
// applications).
struct DesktopSettingsProgram {
  // A program of one desktop, with the fixed arguments that open the page.
  struct Known {
    // As XDG_CURRENT_DESKTOP names the desktop.
    std::string_view desktop;
    std::string_view program;
    std::vector<std::string> arguments;
  };
  // The program found, started as it stands: no shell ever sees it.
  struct Command {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    bool operator==(const Command&) const = default;
  };
  // The absolute path of the program named, when one is on the PATH.
  using FindProgram = std::function<std::optional<std::filesystem::path>(std::string_view name)>;

  // The program to start: first those of the desktops the session names
  // (`currentDesktop`, XDG_CURRENT_DESKTOP: "ubuntu:GNOME"), in the order
  // named, then any other of `known` that is installed, in the order listed.
  // Nothing when none is.
  static std::optional<Command> choose(std::span<const Known> known,
                                       std::string_view currentDesktop, const FindProgram& find);
  // As above, for this session's desktop and PATH.
  static std::optional<Command> forSession(std::span<const Known> known);
  // Starts the program of `known` for this session, detached; without one,
  // or when it does not start, only a line is logged under `category`,
  // naming the `page` ("user accounts"). Never blocks for long, never fails.
  static void open(std::span<const Known> known, const char* category, std::string_view page);
};

}  // namespace kavori
