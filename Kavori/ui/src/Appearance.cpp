#include "Kavori/Appearance.hpp"

namespace kavori {

std::optional<Appearance> desktopAppearance(std::optional<std::uint32_t> portalColorScheme,
                                            std::optional<double> paletteWindowLightness) {
  if (portalColorScheme == 1u) return Appearance::dark;
  if (portalColorScheme == 2u) return Appearance::light;
  if (paletteWindowLightness)
    return *paletteWindowLightness < 0.5 ? Appearance::dark : Appearance::light;
  return std::nullopt;
}

bool reduceMotionFrom(std::optional<bool> enableAnimations,
                      std::optional<double> animationDurationFactor) {
  return enableAnimations == false || animationDurationFactor == 0.0;
}

}  // namespace kavori
