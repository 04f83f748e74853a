// The credential-provider extension's entry. For now it reads its bundle's
// configuration, as its composition root does first, and reports it.
#include <cstdio>
#include <string>

#include "AppFoundation/Configuration.hpp"

int main() {
  const auto configuration = kavori::Configuration::live();
  std::printf("KavoriCredentialProvider configuration\n");
  std::printf("  auth base URL: %s\n", configuration.authBaseURL.absoluteString().c_str());
  std::printf("  app group:     %s\n", configuration.appGroup.c_str());
  std::printf("  diagnostics:   %s\n", configuration.diagnostics ? "on" : "off (no destination)");
  return 0;
}
