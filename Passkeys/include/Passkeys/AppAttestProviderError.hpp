#pragma once

#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class AppAttestProviderErrorCase {
  // App Attest may not be used on this Mac.
  unsupported,
};

class AppAttestProviderError final
    : public CaseError<AppAttestProviderError, AppAttestProviderErrorCase> {
 public:
  static AppAttestProviderError unsupported() {
    return AppAttestProviderError(AppAttestProviderErrorCase::unsupported);
  }

  static std::string_view caseName(AppAttestProviderErrorCase) { return "unsupported"; }

  bool operator==(const AppAttestProviderError& other) const { return kind() == other.kind(); }

 private:
  explicit AppAttestProviderError(AppAttestProviderErrorCase c) : CaseError(c) {}
};

}  // namespace kavori
