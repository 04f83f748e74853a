#pragma once

#include <exception>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "identity/PasskeySlot.hpp"

namespace kavori {

// The outcome of one passkey pass, growing while the pass runs.
struct PassReport {
  // The slots the pass set out to register; fixed when the report is made.
  std::unordered_set<PasskeySlot> planned;
  // The planned slots registered so far.
  std::unordered_set<PasskeySlot> registered;
  // The slots whose registration failed, each with its latest failure.
  std::unordered_map<PasskeySlot, std::exception_ptr> skipped;

  // The Orbadges every planned slot of which is registered; one with a slot
  // skipped or still pending is not ready.
  std::unordered_set<std::string> ready() const;
};

}  // namespace kavori
