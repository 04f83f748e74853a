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

// Creates a directory (and its parents) and sets its mode to 0700.
void createPrivateDirectory(const std::filesystem::path& directory);

}  // namespace kavori
