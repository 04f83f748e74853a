#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "Kavori/ButtonLook.hpp"
#include "Kavori/DSAnimations.hpp"
#include "Kavori/DSColors.hpp"

namespace kavori {
namespace {

using namespace DSColors;

void PrintTo(const SRGBColor& c, std::ostream* out) {
  *out << "(" << c.red * 255 << ", " << c.green * 255 << ", " << c.blue * 255 << " @ " << c.alpha
       << ")";
}

}  // namespace

void PrintTo(const ButtonLook& look, std::ostream* out) {
  *out << "label ";
  if (look.label)
    PrintTo(*look.label, out);
  else
    *out << "unchanged";
  *out << ", wash ";
  PrintTo(look.wash, out);
  *out << ", fill ";
  PrintTo(look.fill, out);
  *out << ", border ";
  PrintTo(look.border, out);
  *out << ", shadow ";
  PrintTo(look.shadow, out);
  *out << ", opacity " << look.opacity << ", scale " << look.scale;
}

namespace {

constexpr auto light = Appearance::light;
constexpr auto dark = Appearance::dark;

ButtonState at(bool enabled, bool hovered, bool pressed, bool pointerPress = false,
               bool reduceMotion = false) {
  return {enabled, hovered, pressed, pointerPress, reduceMotion};
}

const ButtonState rest = at(true, false, false);
const ButtonState hovered = at(true, true, false);
const ButtonState pointerPressed = at(true, true, true, true);
const ButtonState keyPressed = at(true, false, true, false);
const ButtonState disabled = at(false, false, false);
const ButtonState disabledHoveredPressed = at(false, true, true, true);

// What each style draws, state by state.
TEST(ButtonLook, DrawsEachStyleByItsState) {
  struct Case {
    const char* name;
    ButtonStyle style;
    ButtonState state;
    Appearance appearance;
    ButtonLook look;
  };
  const SRGBColor raised = raisedFill.light;
  const SRGBColor border = controlBorder.light;
  const SRGBColor shadow = controlShadow.light;
  const std::vector<Case> cases = {
      {"secondary at rest",
       ButtonStyle::secondary,
       rest,
       light,
       {textSecondary.light, clear, raised, border, shadow, 1, 1}},
      {"secondary hovered",
       ButtonStyle::secondary,
       hovered,
       light,
       {textSecondary.light, hoverTint.light, raised, border, shadow, 1, 1}},
      {"secondary hovered in dark: a white wash",
       ButtonStyle::secondary,
       hovered,
       dark,
       {textSecondary.dark, white.opacity(0.08), raisedFill.dark, controlBorder.dark,
        controlShadow.dark, 1, 1}},
      {"secondary pressed with the pointer: dimmed and shrunk, no pressed wash",
       ButtonStyle::secondary,
       pointerPressed,
       light,
       {textSecondary.light, hoverTint.light, raised, border, shadow, 0.85, 0.985}},
      {"secondary pressed from the keyboard: dimmed, not shrunk",
       ButtonStyle::secondary,
       keyPressed,
       light,
       {textSecondary.light, clear, raised, border, shadow, 0.85, 1}},
      {"secondary pressed with the pointer under reduce motion: not shrunk",
       ButtonStyle::secondary,
       at(true, true, true, true, true),
       light,
       {textSecondary.light, hoverTint.light, raised, border, shadow, 0.85, 1}},
      {"secondary disabled: no shadow, no wash, half opacity",
       ButtonStyle::secondary,
       disabledHoveredPressed,
       light,
       {textSecondary.light, clear, raised, border, clear, 0.5, 1}},
      {"destructive hovered: its red darkened with black, not the hover tint",
       ButtonStyle::destructive,
       hovered,
       dark,
       {white, black.opacity(0.08), destructive, destructive, controlShadow.dark, 1, 1}},
      {"secondaryDestructive at rest",
       ButtonStyle::secondaryDestructive,
       rest,
       dark,
       {destructiveText.dark, clear, raisedFill.dark, controlBorder.dark, controlShadow.dark, 1,
        1}},
      {"primary hovered",
       ButtonStyle::primary,
       hovered,
       light,
       {white, primaryHoverTint, accent, clear, primaryShadow.light, 1, 1}},
      {"primary pressed: the pressed wash, never shrunk",
       ButtonStyle::primary,
       pointerPressed,
       light,
       {white, primaryPressedTint, accent, clear, primaryShadow.light, 1, 1}},
      {"primary in dark casts no shadow",
       ButtonStyle::primary,
       rest,
       dark,
       {white, clear, accent, clear, clear, 1, 1}},
      {"primary disabled",
       ButtonStyle::primary,
       disabledHoveredPressed,
       light,
       {white, clear, accent, clear, clear, 0.5, 1}},
      {"row pressed",
       ButtonStyle::row,
       pointerPressed,
       light,
       {std::nullopt, pressedTint.light, clear, clear, clear, 1, 1}},
      {"row hovered in dark",
       ButtonStyle::row,
       hovered,
       dark,
       {std::nullopt, hoverTint.dark, clear, clear, clear, 1, 1}},
      {"row disabled: full opacity, no wash",
       ButtonStyle::row,
       disabledHoveredPressed,
       light,
       {std::nullopt, clear, clear, clear, clear, 1, 1}},
      {"setup link pressed with the pointer: never shrunk",
       ButtonStyle::setupLink,
       pointerPressed,
       light,
       {std::nullopt, pressedTint.light, clear, clear, clear, 1, 1}},
      {"setup link disabled",
       ButtonStyle::setupLink,
       disabledHoveredPressed,
       light,
       {std::nullopt, clear, clear, clear, clear, 0.5, 1}},
      {"setup preview pressed with the pointer: shrunk",
       ButtonStyle::setupPreview,
       pointerPressed,
       light,
       {std::nullopt, pressedTint.light, previewFill.light, clear, clear, 1, 0.985}},
      {"setup preview pressed from the keyboard",
       ButtonStyle::setupPreview,
       keyPressed,
       dark,
       {std::nullopt, pressedTint.dark, previewFill.dark, clear, clear, 1, 1}},
      {"setup preview held while disabled: not pressed",
       ButtonStyle::setupPreview,
       disabledHoveredPressed,
       light,
       {std::nullopt, clear, previewFill.light, clear, clear, 0.5, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(buttonLook(c.style, c.state, c.appearance), c.look);
  }
  // Without a match every colour is the light one.
  EXPECT_EQ(buttonLook(ButtonStyle::secondary, hovered, std::nullopt),
            buttonLook(ButtonStyle::secondary, hovered, light));
}

TEST(ButtonLook, AnimatesPressesByStyleAndInput) {
  struct Case {
    const char* name;
    ButtonStyle style;
    bool pressed;
    bool pointerDriven;
    bool reduceMotion;
    std::optional<AnimationCurve> animation;
  };
  const auto pressIn = DSAnimations::pressIn;
  const auto settle = DSAnimations::settle;
  const std::vector<Case> cases = {
      {"secondary pressed with the pointer", ButtonStyle::secondary, true, true, false, pressIn},
      {"secondary released with the pointer", ButtonStyle::secondary, false, true, false, settle},
      {"secondary pressed from the keyboard", ButtonStyle::secondary, true, false, false,
       std::nullopt},
      {"secondary pressed with the pointer, reduce motion", ButtonStyle::destructive, true, true,
       true, std::nullopt},
      {"primary pressed with the pointer: dark at once", ButtonStyle::primary, true, true, false,
       std::nullopt},
      {"primary released from the keyboard: back over settle", ButtonStyle::primary, false, false,
       false, settle},
      {"primary released, reduce motion", ButtonStyle::primary, false, true, true, std::nullopt},
      {"row pressed with the pointer", ButtonStyle::row, true, true, false, pressIn},
      {"row released with the pointer", ButtonStyle::row, false, true, false, pressIn},
      {"row released from the keyboard", ButtonStyle::row, false, false, false, std::nullopt},
      {"setup link pressed with the pointer", ButtonStyle::setupLink, true, true, false, pressIn},
      {"setup preview released with the pointer", ButtonStyle::setupPreview, false, true, false,
       settle},
      {"setup preview pressed from the keyboard", ButtonStyle::setupPreview, true, false, false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pressAnimation(c.style, c.pressed, c.pointerDriven, c.reduceMotion), c.animation);
  }
  EXPECT_EQ(hoverAnimation(false), DSAnimations::hoverFade);
  EXPECT_EQ(hoverAnimation(true), std::nullopt);
}

}  // namespace
}  // namespace kavori
