#pragma once

#include <string>

#include "platform/Error.hpp"

namespace kavori {

// The session owner has no token to hand out just now: its stored session is
// not readable yet, or a refresh failed for a passing reason.
class TokenTemporarilyUnavailable final : public Error {
 public:
  std::string typeName() const override { return "TokenTemporarilyUnavailable"; }
  std::string description() const override { return "No access token is available just now."; }
};

}  // namespace kavori
