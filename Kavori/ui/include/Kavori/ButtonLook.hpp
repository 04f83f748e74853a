#pragma once

#include <optional>

#include "Kavori/AnimationCurve.hpp"
#include "Kavori/Appearance.hpp"
#include "Kavori/SRGBColor.hpp"

namespace kavori {

// The app's button styles, one case per kind: DSButtonStyle's secondary,
// destructive and secondaryDestructive, DSPrimaryButtonStyle,
// DSRowButtonStyle, and SetupButtonStyle's link and preview.
enum class ButtonStyle {
  secondary,
  destructive,
  secondaryDestructive,
  primary,
  row,
  setupLink,
  setupPreview
};

struct ButtonState {
  bool enabled = true;
  bool hovered = false;
  bool pressed = false;
  // The press came from the pointer (decided when it began).
  bool pointerPress = false;
  bool reduceMotion = false;
};

// What a style draws for a state, layer by layer: the wash over the resting
// fill, the 1-pt border inside the edge, the shadow (blur 1, 1 pt down);
// clear where the style has none. Opacity and scale (about the centre) are
// the whole button's.
struct ButtonLook {
  // The label's colour; absent where the style leaves the label as it is.
  std::optional<SRGBColor> label;
  SRGBColor wash = clear;
  SRGBColor fill = clear;
  SRGBColor border = clear;
  SRGBColor shadow = clear;
  double opacity = 1;
  double scale = 1;

  constexpr bool operator==(const ButtonLook&) const = default;
};

ButtonLook buttonLook(ButtonStyle style, const ButtonState& state,
                      std::optional<Appearance> appearance);

// The pressed flag a style's look and press animation follow: a setup
// button counts as pressed only while it is enabled too.
bool pressedLook(ButtonStyle style, bool enabled, bool pressed);

// The animation for a change of the hovered flag (every style's).
std::optional<AnimationCurve> hoverAnimation(bool reduceMotion);

// The animation for a change of the pressed flag (as `pressedLook` gives it)
// to `pressed`; `pointerDriven` is whether the change came from the pointer.
std::optional<AnimationCurve> pressAnimation(ButtonStyle style, bool pressed, bool pointerDriven,
                                             bool reduceMotion);

}  // namespace kavori
