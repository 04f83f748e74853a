#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "MacCore/AppStart.hpp"
#include "platform/UserDefaults.hpp"

namespace kavori {

// How this launch of the app came about, decided once, before anything else
// of the app starts.
struct LaunchKind {
  // Written into the app's own defaults just before the updater starts the
  // new version.
  static constexpr std::string_view startedByUpdateKey = "StartedByUpdate";

  // In order: "StartedByUpdate" is read and removed whatever it held (a
  // flag left behind must not mark a later launch); when it was true the
  // launch is afterAnUpdate. Otherwise the autostart entry's argument makes
  // it atLogin, and anything else (a start from the desktop, a terminal, or
  // the extension's --background and --activate) is byThePerson. A flag that
  // cannot be removed is logged, and the launch is still classified by what
  // was read. `arguments` are the program's, without its name.
  static AppStart current(UserDefaults& appDefaults, const std::vector<std::string>& arguments);

  // The name a start kind goes by between two processes of the app.
  static std::string_view name(AppStart start);
  // The start kind of a name; nothing for any other text.
  static std::optional<AppStart> named(std::string_view name);
};

}  // namespace kavori
