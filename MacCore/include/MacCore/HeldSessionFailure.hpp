#pragma once

#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class HeldSessionFailureCase {
  // The session owner could not read its store.
  storeUnreadable,
  // A key is held, but its thumbprint cannot be computed.
  sessionKeyUnusable,
};

// Why the held session's thumbprint cannot be told.
class HeldSessionFailure final : public CaseError<HeldSessionFailure, HeldSessionFailureCase> {
 public:
  explicit HeldSessionFailure(HeldSessionFailureCase c) : CaseError(c) {}
  static HeldSessionFailure storeUnreadable() {
    return HeldSessionFailure(HeldSessionFailureCase::storeUnreadable);
  }
  static HeldSessionFailure sessionKeyUnusable() {
    return HeldSessionFailure(HeldSessionFailureCase::sessionKeyUnusable);
  }
  static std::string_view caseName(HeldSessionFailureCase c) {
    return c == HeldSessionFailureCase::storeUnreadable ? "storeUnreadable" : "sessionKeyUnusable";
  }
};

}  // namespace kavori
