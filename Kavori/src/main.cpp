// The menu-bar app's entry. For now it composes what exists: the
// configuration read from its bundle, reported once at start-up.
#include <cstdio>
#include <string>

#include "AppFoundation/Configuration.hpp"

namespace {

std::string orNone(const std::optional<std::string>& value) { return value ? *value : "(none)"; }

}  // namespace

int main() {
  const auto configuration = kavori::Configuration::live();
  std::printf("Kavori configuration\n");
  std::printf("  API base URL:      %s\n", configuration.apiBaseURL.absoluteString().c_str());
  std::printf("  auth base URL:     %s\n", configuration.authBaseURL.absoluteString().c_str());
  std::printf("  auth domain:       %s\n",
              configuration.authDomain.value_or(configuration.authBaseURL.host() + " (from the auth base URL)").c_str());
  std::printf("  app group:         %s\n", configuration.appGroup.c_str());
  if (configuration.diagnostics) {
    std::printf("  diagnostics:       %s (%s)\n", configuration.diagnostics->dsn.c_str(),
                std::string(kavori::rawValue(configuration.diagnostics->environment)).c_str());
  } else {
    std::printf("  diagnostics:       off (no destination)\n");
  }
  std::printf("  environment label: %s\n", orNone(configuration.environmentLabel).c_str());
  return 0;
}
