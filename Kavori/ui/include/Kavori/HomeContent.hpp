#pragma once

#include <optional>

#include "MacCore/EmptyList.hpp"

namespace kavori {

// What the home page shows between the notice and the footer: the list of
// Orbadges when there are rows; otherwise the empty view for the model's
// reason, or nothing when the model gives none (a pass is listing).
struct HomeContent {
  enum class Kind { list, empty, nothing };

  Kind kind = Kind::nothing;
  // The empty view's reason; only for `empty`.
  std::optional<EmptyList> reason;

  static HomeContent of(bool hasRows, std::optional<EmptyList> emptyList);

  bool operator==(const HomeContent&) const = default;
};

}  // namespace kavori
