#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bundle.hpp"
#include "platform/Fatal.hpp"
#include "platform/URL.hpp"

namespace kavori {

enum class DiagnosticsEnvironment { development, test, production };

std::string_view rawValue(DiagnosticsEnvironment environment);
std::optional<DiagnosticsEnvironment> diagnosticsEnvironment(std::string_view rawValue);
const std::vector<DiagnosticsEnvironment>& allDiagnosticsEnvironments();

// Where crash and usage reports go.
struct DiagnosticsDestination {
  std::string dsn;
  DiagnosticsEnvironment environment = DiagnosticsEnvironment::production;

  bool operator==(const DiagnosticsDestination&) const = default;
};

// The deployment configuration, read once from the program's own bundle.
struct Configuration {
  URL apiBaseURL;
  URL authBaseURL;
  std::optional<std::string> authDomain;
  std::string appGroup;
  std::optional<DiagnosticsDestination> diagnostics;
  std::optional<std::string> environmentLabel;

  // The running program's bundle; a missing or unusable required value stops
  // the process with a message that names the key.
  static Configuration live();
  // The same from a given bundle, with the fatal path given (it must not return).
  static Configuration read(const Bundle& bundle, const FatalErrorHandler& fatal);
};

struct AppBuild {
  // A local (developer) build: its short version is "0.0.0" or missing.
  static bool isLocalBuild(const Bundle& bundle);
};

}  // namespace kavori
