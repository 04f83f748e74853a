#pragma once

#include <memory>

#include "AppFoundation/Diagnostics.hpp"
#include "AppFoundation/DiagnosticsReporter.hpp"
#include "AppFoundation/DiagnosticsSharing.hpp"
#include "MacCore/DetailedDiagnostics.hpp"
#include "platform/UserDefaults.hpp"

namespace kavori {

// The consent both programs hand to the reporting adapter: sharing is on
// when the person's share switch is, or while a detailed-diagnostics period
// is on. Read afresh on every call, from any thread.
class AppGroupDiagnosticsSharing final : public DiagnosticsSharing {
 public:
  AppGroupDiagnosticsSharing(std::shared_ptr<const UserDefaults> defaults,
                             DetailedDiagnostics detailed)
      : defaults_(std::move(defaults)), detailed_(std::move(detailed)) {}

  // "shareDiagnostics" of the app group: on unless a Boolean false is stored.
  bool sharesDiagnostics() const override;
  // The period is not read while the switch is on.
  bool isOn() const override;

  // The sink a composition uses: the reporter, started at once with the
  // install-identifier source, or, without one, a sink that reports nothing.
  // Sharing is not looked at here; the reporter asks it itself.
  static std::shared_ptr<Diagnostics> start(std::shared_ptr<DiagnosticsReporter> reporter,
                                            DiagnosticsReporter::InstallIDSource installID);

 private:
  std::shared_ptr<const UserDefaults> defaults_;
  DetailedDiagnostics detailed_;
};

}  // namespace kavori
