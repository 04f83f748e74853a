#pragma once

#include <optional>
#include <vector>

#include "MacCore/EmptyList.hpp"
#include "MacCore/MenuBarStatus.hpp"
#include "MacCore/OrbadgeRow.hpp"

namespace kavori {

// What the home page shows of the menu-bar model, read at one moment on the
// core.
struct HomeSnapshot {
  MenuBarStatus status = MenuBarStatus::ready();
  std::vector<OrbadgeRow> orbadges;
  // The model's reason (which keeps the failed list up during a retry).
  std::optional<EmptyList> emptyList;
  bool retrying = false;

  bool operator==(const HomeSnapshot&) const = default;
};

}  // namespace kavori
