#pragma once

#include <cstdint>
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
  // kind, counts as on. The numbers 0 and 1 read as Booleans, as the
  // platform's defaults bridge them (a `defaults write -int 0` turns sharing off).
  bool isSharing() const {
    const auto value = defaults_->object(key);
    if (!value) return true;
    if (const bool* flag = value->asBool()) return *flag;
    if (const std::int64_t* number = value->asInteger(); number && (*number == 0 || *number == 1)) {
      return *number == 1;
    }
    return true;
  }

 private:
  std::shared_ptr<const UserDefaults> defaults_;
};

}  // namespace kavori
