#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kavori {

// What the updater reads of a bundle's information property list.
struct BundleFacts {
  std::string identifier;
  // CFBundleShortVersionString and CFBundleVersion.
  std::string version;
  std::string build;
  // "<bundle>/Contents/MacOS/<CFBundleExecutable>"
  std::filesystem::path executable;

  // Nothing when the property list is missing, unreadable, or lacks one of
  // the four texts (or names an executable that is no plain file name).
  static std::optional<BundleFacts> read(const std::filesystem::path& bundle);
};

}  // namespace kavori
