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

// Creates a directory and its missing parents, each 0700 whatever the umask;
// parents that exist are left as they are. The directory itself is made 0700
// even when it exists.
void createPrivateDirectory(const std::filesystem::path& directory);

}  // namespace kavori
