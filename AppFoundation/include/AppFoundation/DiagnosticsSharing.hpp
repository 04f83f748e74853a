#pragma once

namespace kavori {

// Whether ordinary reports may leave the Mac now.
class DiagnosticsSharing {
 public:
  virtual ~DiagnosticsSharing() = default;

  // The sharing switch.
  virtual bool sharesDiagnostics() const = 0;
  // True while sharing is on or a detailed-diagnostics period is on.
  virtual bool isOn() const = 0;
};

}  // namespace kavori
