#pragma once

namespace kavori {

// A text's metrics over the desktop's interface font: its size in points
// (device-independent pixels), its weight and its tracking (letter spacing
// in points).
struct TextStyle {
  enum class Weight { regular, medium, semibold, bold, heavy };

  double size = 13;
  Weight weight = Weight::regular;
  double tracking = 0;

  constexpr bool operator==(const TextStyle&) const = default;
};

// The metrics that recur across the views; each view's own texts give the
// rest.
namespace DSTextStyles {

// Labels, row titles, button titles.
inline constexpr TextStyle label{13, TextStyle::Weight::regular, -0.08};
inline constexpr TextStyle labelMedium{13, TextStyle::Weight::medium, -0.08};
inline constexpr TextStyle labelSemibold{13, TextStyle::Weight::semibold, -0.08};
// Captions and secondary lines.
inline constexpr TextStyle caption{11, TextStyle::Weight::regular, 0.06};
// Page titles.
inline constexpr TextStyle pageTitle{15, TextStyle::Weight::medium, -0.23};

}  // namespace DSTextStyles

}  // namespace kavori
