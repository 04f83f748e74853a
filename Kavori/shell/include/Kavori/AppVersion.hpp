#pragma once

#include <optional>
#include <string>

#include "platform/Bundle.hpp"

namespace kavori {

// The app's version as its bundle states it, read afresh at every call.
struct AppVersion {
  // "CFBundleShortVersionString" when it is a string.
  static std::optional<std::string> shortVersion(const Bundle& bundle);
  // "CFBundleVersion" when it is a string.
  static std::optional<std::string> buildNumber(const Bundle& bundle);
  // "1.4 (212)": the short version, a blank, the build in parentheses, each
  // empty when absent (so " ()" for a bundle with neither).
  static std::string text(const Bundle& bundle);
  // "CFBundleIdentifier" when it is a string.
  static std::optional<std::string> bundleIdentifier(const Bundle& bundle);
};

}  // namespace kavori
