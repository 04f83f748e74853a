#pragma once

#include <filesystem>
#include <string>

#include "platform/AutostartEntry.hpp"
#include "platform/Paths.hpp"

namespace kavori {

// The app's login item on the desktop (AutostartLoginItem runs it): the
// autostart entry "<desktopFileId>.desktop" in the person's autostart folder,
// named "Kavori", that starts the program of the app's bundle with the
// login-item argument, so that the app knows it was started at login. A
// relative bundle path is made absolute here: the session starts exactly the
// program named.
AutostartEntry appAutostartEntry(const UserDirectories& directories,
                                 const std::filesystem::path& bundle,
                                 const std::string& desktopFileId);

}  // namespace kavori
