#pragma once

#include <cstdint>
#include <optional>

namespace kavori {

// The two appearances every two-variant colour is drawn in.
enum class Appearance { light, dark };

// The desktop's appearance, best match first: the desktop portal's
// "color-scheme" setting (1 prefers dark, 2 prefers light; 0 and anything
// else state no preference), else the lightness (0 to 1) of the palette's
// window colour, else no match. A colour resolved without a match takes its
// light variant.
std::optional<Appearance> desktopAppearance(std::optional<std::uint32_t> portalColorScheme,
                                            std::optional<double> paletteWindowLightness);

// Reduce motion, from the desktop's animation settings as the portal gives
// them: GNOME's "enable-animations" turned off, or KDE's animation duration
// factor at 0. Without either, motion stays on.
bool reduceMotionFrom(std::optional<bool> enableAnimations,
                      std::optional<double> animationDurationFactor);

}  // namespace kavori
