#include "MacCore/AppGroupDiagnosticsSharing.hpp"

#include "AppFoundation/DiagnosticsPreference.hpp"
#include "AppFoundation/NoDiagnostics.hpp"

namespace kavori {

bool AppGroupDiagnosticsSharing::sharesDiagnostics() const {
  return DiagnosticsPreference(defaults_).isSharing();
}

bool AppGroupDiagnosticsSharing::isOn() const {
  return sharesDiagnostics() || detailed_.isOn();
}

std::shared_ptr<Diagnostics> AppGroupDiagnosticsSharing::start(
    std::shared_ptr<DiagnosticsReporter> reporter, DiagnosticsReporter::InstallIDSource installID) {
  if (!reporter) return std::make_shared<NoDiagnostics>();
  reporter->start(std::move(installID));
  return reporter;
}

}  // namespace kavori
