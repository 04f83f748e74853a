#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kavori {

// Which program reports. The raw values are their wire names.
enum class DiagnosticsTarget { app, credentialProvider };

std::string_view rawValue(DiagnosticsTarget target);
// Nothing for a text that is not exactly one of the raw values.
std::optional<DiagnosticsTarget> diagnosticsTarget(std::string_view rawValue);
// Every case, in declaration order.
const std::vector<DiagnosticsTarget>& allDiagnosticsTargets();

}  // namespace kavori
