#pragma once

#include <optional>

#include "Kavori/Appearance.hpp"
#include "Kavori/SRGBColor.hpp"

namespace kavori {

// A colour with a light and a dark variant, resolved by the appearance it is
// drawn in: the dark variant only when the appearance's best match is dark,
// the light one when it is light or when nothing matched.
struct DynamicColor {
  SRGBColor light;
  SRGBColor dark;

  constexpr SRGBColor resolved(std::optional<Appearance> bestMatch) const {
    return bestMatch == Appearance::dark ? dark : light;
  }

  constexpr bool operator==(const DynamicColor&) const = default;
};

}  // namespace kavori
