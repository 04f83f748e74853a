#pragma once

#include <string>

#include "platform/Log.hpp"

namespace kavori {

// The app shell logs under the app's bundle identifier, which the build
// writes into the bundle as this value.
inline constexpr const char* appLogSubsystem = "org.kavori.macos";

inline Logger shellLogger(std::string category) {
  return UnifiedLog::logger(appLogSubsystem, std::move(category));
}

}  // namespace kavori
