#pragma once

#include <string>

#include "platform/Log.hpp"

namespace kavori {

// The loggers of the app's own layers (its ports, the passkey sheet, the
// stand-in windows): the app's bundle identifier as log subsystem, one
// category per component.
struct AppLog {
  static constexpr const char* subsystem = "org.kavori.macos";
  static Logger logger(std::string category) {
    return UnifiedLog::logger(subsystem, std::move(category));
  }
};

}  // namespace kavori
