#include "Kavori/ButtonLook.hpp"

#include "Kavori/DSAnimations.hpp"
#include "Kavori/DSColors.hpp"

namespace kavori {

namespace {

constexpr double disabledOpacity = 0.5;
constexpr double pressedOpacity = 0.85;
constexpr double pressedScale = 0.985;

bool isDSButton(ButtonStyle style) {
  return style == ButtonStyle::secondary || style == ButtonStyle::destructive ||
         style == ButtonStyle::secondaryDestructive;
}

bool isSetupButton(ButtonStyle style) {
  return style == ButtonStyle::setupLink || style == ButtonStyle::setupPreview;
}

}  // namespace

bool pressedLook(ButtonStyle style, bool enabled, bool pressed) {
  return isSetupButton(style) ? enabled && pressed : pressed;
}

ButtonLook buttonLook(ButtonStyle style, const ButtonState& state,
                      std::optional<Appearance> appearance) {
  using namespace DSColors;
  const auto in = [&](const DynamicColor& color) { return color.resolved(appearance); };
  const bool enabled = state.enabled;
  const bool pressed = pressedLook(style, enabled, state.pressed);
  // A disabled button never shows a press.
  const bool pointerScale = enabled && pressed && state.pointerPress && !state.reduceMotion;

  ButtonLook look;
  if (isDSButton(style)) {
    const bool destructiveKind = style == ButtonStyle::destructive;
    look.label = destructiveKind                              ? white
                 : style == ButtonStyle::secondaryDestructive ? in(destructiveText)
                                                              : in(textSecondary);
    if (enabled && state.hovered) look.wash = destructiveKind ? black.opacity(0.08) : in(hoverTint);
    look.fill = destructiveKind ? destructive : in(raisedFill);
    look.border = destructiveKind ? destructive : in(controlBorder);
    look.shadow = enabled ? in(controlShadow) : clear;
    look.opacity = !enabled ? disabledOpacity : pressed ? pressedOpacity : 1;
    look.scale = pointerScale ? pressedScale : 1;
    return look;
  }
  switch (style) {
    case ButtonStyle::primary:
      look.label = white;
      if (enabled)
        look.wash = pressed ? primaryPressedTint : state.hovered ? primaryHoverTint : clear;
      look.fill = accent;
      look.shadow = enabled ? in(primaryShadow) : clear;
      look.opacity = enabled ? 1 : disabledOpacity;
      break;
    case ButtonStyle::row:
      // A disabled row keeps its full opacity and shows no wash.
      if (enabled) look.wash = pressed ? in(pressedTint) : state.hovered ? in(hoverTint) : clear;
      break;
    case ButtonStyle::setupLink:
    case ButtonStyle::setupPreview:
      if (enabled) look.wash = pressed ? in(pressedTint) : state.hovered ? in(hoverTint) : clear;
      if (style == ButtonStyle::setupPreview) {
        look.fill = in(previewFill);
        look.scale = pointerScale ? pressedScale : 1;
      }
      look.opacity = enabled ? 1 : disabledOpacity;
      break;
    default:
      break;
  }
  return look;
}

std::optional<AnimationCurve> hoverAnimation(bool reduceMotion) {
  if (reduceMotion) return std::nullopt;
  return DSAnimations::hoverFade;
}

std::optional<AnimationCurve> pressAnimation(ButtonStyle style, bool pressed, bool pointerDriven,
                                             bool reduceMotion) {
  if (reduceMotion) return std::nullopt;
  if (style == ButtonStyle::primary) {
    // Dark at once, back to rest over `settle`, whatever pressed it.
    if (pressed) return std::nullopt;
    return DSAnimations::settle;
  }
  if (!pointerDriven) return std::nullopt;
  if (style == ButtonStyle::row) return DSAnimations::pressIn;
  return pressed ? DSAnimations::pressIn : DSAnimations::settle;
}

}  // namespace kavori
