#pragma once

#include <cstdint>

namespace kavori {

// How the setup window's content comes in: from an offset, in points
// (positive: from the right, from below), settling over `duration`
// seconds. Every new entrance plays once, so each has an id of its own:
// two entrances with equal numbers still differ.
struct SetupEntrance {
  std::uint64_t id = 0;
  double horizontal = 0;
  double vertical = 0;
  double duration = 0.18;

  bool operator==(const SetupEntrance&) const = default;
};

}  // namespace kavori
