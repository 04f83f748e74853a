/*
 * Builds the app's configuration from the bundle's information dictionary. Values the app cannot
 * do without stop the program when missing or unusable, while optional ones simply come out empty.
 * Diagnostics need an address and a known environment together, and a local build, recognized by
 * its version, has its environment replaced by development.
 */
#include "AppFoundation/Configuration.hpp"

#include <cstdlib>

#include "RawValues.hpp"
#include "platform/Unicode.hpp"

namespace kavori {
namespace {

// Null when the key is absent. The result is a pointer, not a copy, so the dictionary has to
// outlive its use.
const std::string* textValue(const PlistDictionary& info, const std::string& key) {
  const auto it = info.find(key);
  return it == info.end() ? nullptr : it->second.asString();
}

// The cleaning rule of every optional value.
std::optional<std::string> cleaned(const PlistDictionary& info, const std::string& key) {
  const std::string* raw = textValue(info, key);
  if (!raw) return std::nullopt;
  std::string value = trimmingWhitespaceAndNewlines(*raw);
  // A leading "$(" is a build setting that was never filled in. Trimming comes first, so "
  // $(NAME)" is caught as well, and a text of blanks only counts as empty.
  if (value.empty() || value.starts_with("$(")) return std::nullopt;
  return value;
}

[[noreturn]] void stop(const FatalErrorHandler& fatal, const std::string& message) {
  fatal(message);
  // A handler that returns is a programming error: stop all the same.
  fatalError(message);
}

// A missing value and one that does not parse end alike, in a message that names the key.
URL requiredURL(const PlistDictionary& info, const std::string& key,
                const FatalErrorHandler& fatal) {
  if (const std::string* raw = textValue(info, key)) {
    if (auto url = URL::parse(*raw)) return *url;
  }
  stop(fatal, key + " missing or invalid in Info.plist — check xcconfig.");
}

}  // namespace

std::string_view rawValue(DiagnosticsEnvironment environment) {
  switch (environment) {
    case DiagnosticsEnvironment::development:
      return "development";
    case DiagnosticsEnvironment::test:
      return "test";
    case DiagnosticsEnvironment::production:
      return "production";
  }
  // Unlike the other raw-value switches here, a value outside the enumeration reads as production,
  // not as an empty text.
  return "production";
}

std::optional<DiagnosticsEnvironment> diagnosticsEnvironment(std::string_view raw) {
  return caseWithRawValue(allDiagnosticsEnvironments(), raw);
}

const std::vector<DiagnosticsEnvironment>& allDiagnosticsEnvironments() {
  static const std::vector<DiagnosticsEnvironment> all{DiagnosticsEnvironment::development,
                                                       DiagnosticsEnvironment::test,
                                                       DiagnosticsEnvironment::production};
  return all;
}

Configuration Configuration::live() {
  return read(DirectoryBundle::main(), [](const std::string& message) { fatalError(message); });
}

// The handler is a parameter so that a caller can observe the message, but it cannot make reading
// go on: stop() ends the program if the handler returns.
Configuration Configuration::read(const Bundle& bundle, const FatalErrorHandler& fatal) {
  const auto info = bundle.infoDictionary();
  if (!info) stop(fatal, "Missing Info.plist — check build configuration.");

  URL apiBaseURL = requiredURL(*info, "APIBaseURL", fatal);
  URL authBaseURL = requiredURL(*info, "AuthBaseURL", fatal);

  const std::string* appGroup = textValue(*info, "AppGroup");
  if (!appGroup || appGroup->empty() || appGroup->starts_with("$(")) {
    stop(fatal, "AppGroup missing or unresolved in Info.plist — check xcconfig APP_GROUP.");
  }

  auto authDomain = cleaned(*info, "AuthDomain");
  const auto dsn = cleaned(*info, "DiagnosticsDSN");
  const auto environmentText = cleaned(*info, "DiagnosticsEnvironment");
  const bool localBuild = AppBuild::isLocalBuild(bundle);

  std::optional<DiagnosticsDestination> diagnostics;
  if (dsn && environmentText) {
    if (const auto named = diagnosticsEnvironment(*environmentText)) {
      // The named environment must be valid even where it is then replaced: "test" in a local
      // build gives development, while an unknown name leaves diagnostics without a destination.
      diagnostics =
          DiagnosticsDestination{*dsn, localBuild ? DiagnosticsEnvironment::development : *named};
    }
  }

  return Configuration{std::move(apiBaseURL),  std::move(authBaseURL),
                       std::move(authDomain),  *appGroup,
                       std::move(diagnostics), cleaned(*info, "EnvironmentLabel")};
}

bool AppBuild::isLocalBuild(const Bundle& bundle) {
  // The starting value makes a bundle without a dictionary or version count as local; "1.2.0" does
  // not.
  std::string version = "0.0.0";
  if (const auto info = bundle.infoDictionary()) {
    if (const std::string* shortVersion = textValue(*info, "CFBundleShortVersionString"))
      version = *shortVersion;
  }
  return trimmingWhitespaceAndNewlines(version) == "0.0.0";
}

}  // namespace kavori
