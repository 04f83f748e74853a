#pragma once

namespace kavori {

// Why the popover's list of Orbadges is empty.
enum class EmptyList {
  // The person holds no Orbadge on this Mac yet.
  waitingForFirstOrbadge,
  // The list failed to load ("Try again").
  couldNotLoad,
};

}  // namespace kavori
