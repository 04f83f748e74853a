#pragma once

#include <memory>
#include <string>

#include "platform/UserDefaults.hpp"

namespace kavori {

// The diagnostics sharing switch as stored in the app-group defaults. Neither
// program writes it; it is read afresh on every call, so a value written by
// anything else counts from the next read.
class DiagnosticsPreference {
 public:
  static constexpr const char* key = "shareDiagnostics";

  explicit DiagnosticsPreference(std::shared_ptr<const UserDefaults> defaults)
      : defaults_(std::move(defaults)) {}

  // On unless a Boolean false is stored: a missing value, or one of another
  // kind, counts as on.
  bool isSharing() const { return defaults_->boolean(key).value_or(true); }

 private:
  std::shared_ptr<const UserDefaults> defaults_;
};

}  // namespace kavori
