#pragma once

#include <optional>
#include <string>

#include "AppFoundation/Configuration.hpp"

namespace kavori {

// The app's build as a detailed-diagnostics report names it.
struct ReportedBuild {
  std::optional<std::string> bundleIdentifier;
  // The short version.
  std::optional<std::string> version;
  // The build number.
  std::optional<std::string> build;
  // The reporting destination's environment.
  DiagnosticsEnvironment environment = DiagnosticsEnvironment::production;

  bool operator==(const ReportedBuild&) const = default;
};

}  // namespace kavori
