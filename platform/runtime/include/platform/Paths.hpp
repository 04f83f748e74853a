#pragma once

#include <filesystem>

namespace kavori {

// Where per-user data lives (XDG base directories).
struct UserDirectories {
  std::filesystem::path dataHome;    // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path configHome;  // $XDG_CONFIG_HOME, else ~/.config

  // Read from the environment once, by the composition root.
  static UserDirectories fromEnvironment();

  // "<dataHome>/kavori"
  std::filesystem::path kavoriData() const { return dataHome / "kavori"; }
  // "<configHome>/kavori"
  std::filesystem::path kavoriConfig() const { return configHome / "kavori"; }
  // The app-group container: "<dataHome>/kavori/groups/<appGroup>".
  std::filesystem::path appGroupContainer(const std::string& appGroup) const {
    return kavoriData() / "groups" / appGroup;
  }
};

// Creates `directory` and its missing parents, each 0700 whatever the umask,
// and makes `directory` itself 0700 even when it exists. `base` (an XDG base
// folder, which people may keep as a link) is taken as it stands, links
// followed, and made with its missing parents when missing. Every folder
// below it is ours: each is walked without following a link, so a link
// where one of our folders is expected is refused, never followed into
// another folder that would be tightened and written to. A `directory` of
// another user is not tightened but refused. Existing folders between are
// left as they are.
//
// Throws std::system_error: ELOOP for a link where a folder of ours should
// be, ENOTDIR for anything else that is not a folder, EPERM for a folder of
// another user, EINVAL when `directory` is not below `base`.
void createPrivateDirectory(const std::filesystem::path& directory,
                            const std::filesystem::path& base);

}  // namespace kavori
