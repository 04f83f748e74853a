#pragma once

#include <string>

#include "platform/Error.hpp"

namespace kavori {

// The session that setup's sign-in began ended before setup was done with
// it: before the personal passkey was registered, or before the first pass
// ended. A failure of setup, not a cancellation.
class SetupSessionEnded final : public Error {
 public:
  std::string typeName() const override { return "SetupSessionEnded"; }
  std::string description() const override {
    return "The session ended before setup was finished with it.";
  }
};

}  // namespace kavori
