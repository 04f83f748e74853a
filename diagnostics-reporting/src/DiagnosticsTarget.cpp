/*
 * Converts reporting targets to and from their wire names. The reverse lookup compares against
 * rawValue for each listed case, so a new enumerator needs both a switch case and a place in the
 * list.
 */
#include "diagnostics-reporting/DiagnosticsTarget.hpp"

namespace kavori {

std::string_view rawValue(DiagnosticsTarget target) {
  switch (target) {
    case DiagnosticsTarget::app:
      return "app";
    case DiagnosticsTarget::credentialProvider:
      return "credential-provider";
  }
  // Reached only by a value outside the enumerators.
  return {};
}

std::optional<DiagnosticsTarget> diagnosticsTarget(std::string_view text) {
  for (const DiagnosticsTarget target : allDiagnosticsTargets()) {
    if (rawValue(target) == text) return target;
  }
  return std::nullopt;
}

const std::vector<DiagnosticsTarget>& allDiagnosticsTargets() {
  static const std::vector<DiagnosticsTarget> cases{DiagnosticsTarget::app,
                                                    DiagnosticsTarget::credentialProvider};
  return cases;
}

}  // namespace kavori
