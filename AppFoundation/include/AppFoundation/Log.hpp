#pragma once

#include <string>

#include "platform/Log.hpp"

namespace kavori {

// The loggers of the shared libraries: one log subsystem, one category per
// component. Each component makes its logger once, where it is built.
struct Log {
  static constexpr const char* subsystem = "org.kavori.app";
  static Logger logger(std::string category) { return UnifiedLog::logger(subsystem, std::move(category)); }
};

}  // namespace kavori
