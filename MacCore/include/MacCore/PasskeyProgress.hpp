#pragma once

#include <cstdint>

namespace kavori {

// How far a running pass has come, counted in Orbadges (not passkeys): of
// the `total` Orbadges among the slots it plans, `ready` have all their
// planned slots registered.
struct PasskeyProgress {
  std::int64_t ready = 0;
  std::int64_t total = 0;

  bool operator==(const PasskeyProgress&) const = default;
};

}  // namespace kavori
