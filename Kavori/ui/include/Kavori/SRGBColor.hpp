#pragma once

namespace kavori {

// A colour in the sRGB space, each component from 0 to 1.
struct SRGBColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  // The same colour with its alpha multiplied by `opacity`.
  constexpr SRGBColor opacity(double opacity) const { return {red, green, blue, alpha * opacity}; }

  constexpr bool operator==(const SRGBColor&) const = default;
};

// A colour from three components written as integers 0-255 (18 is 18/255).
constexpr SRGBColor rgb(int red, int green, int blue) {
  return {red / 255.0, green / 255.0, blue / 255.0, 1};
}

inline constexpr SRGBColor black{0, 0, 0, 1};
inline constexpr SRGBColor white{1, 1, 1, 1};
inline constexpr SRGBColor clear{0, 0, 0, 0};

}  // namespace kavori
