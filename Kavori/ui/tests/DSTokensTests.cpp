#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Kavori/Appearance.hpp"
#include "Kavori/DSAnimations.hpp"
#include "Kavori/DSColors.hpp"
#include "Kavori/DSTokens.hpp"
#include "Kavori/TextStyle.hpp"
#include "UITestSupport.hpp"

namespace kavori {
namespace {

using testing::QmlScene;

// Which appearance the desktop's settings give, and so which variant of a
// two-variant colour is drawn: the portal's scheme first, the palette's
// lightness where it states none, light where nothing matches.
TEST(DSTokens, ResolvesTwoVariantColoursByTheDesktopsAppearance) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> portalColorScheme;
    std::optional<double> paletteWindowLightness;
    std::optional<Appearance> appearance;
    SRGBColor textPrimary;
  };
  const SRGBColor light = rgb(15, 23, 42);
  const SRGBColor dark = rgb(241, 245, 249);
  const std::vector<Case> cases = {
      {"the portal prefers dark", 1u, 0.95, Appearance::dark, dark},
      {"the portal prefers light", 2u, 0.1, Appearance::light, light},
      {"no preference, a dark palette", 0u, 0.2, Appearance::dark, dark},
      {"no preference, a light palette", 0u, 0.9, Appearance::light, light},
      {"no portal, a dark palette", std::nullopt, 0.3, Appearance::dark, dark},
      {"a scheme the portal does not define, a light palette", 7u, 0.5, Appearance::light, light},
      {"no portal and no palette: no match", std::nullopt, std::nullopt, std::nullopt, light},
      {"no preference and no palette: no match", 0u, std::nullopt, std::nullopt, light},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Appearance> appearance =
        desktopAppearance(c.portalColorScheme, c.paletteWindowLightness);
    EXPECT_EQ(appearance, c.appearance);
    EXPECT_EQ(DSColors::textPrimary.resolved(appearance), c.textPrimary);
  }
}

TEST(DSTokens, TakesReduceMotionFromTheDesktopsAnimationSetting) {
  struct Case {
    std::optional<bool> enableAnimations;
    std::optional<double> animationDurationFactor;
    bool reduceMotion;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, false}, {true, std::nullopt, false}, {false, std::nullopt, true},
      {std::nullopt, 1.0, false},          {std::nullopt, 0.0, true},   {true, 0.0, true},
      {std::nullopt, 0.5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reduceMotionFrom(c.enableAnimations, c.animationDurationFactor), c.reduceMotion)
        << c.enableAnimations.value_or(-1) << " " << c.animationDurationFactor.value_or(-1);
}

TEST(DSTokens, HoldTheirValues) {
  using namespace DSColors;
  const auto both = [](const DynamicColor& token) {
    return std::pair(token.resolved(Appearance::light), token.resolved(Appearance::dark));
  };
  // Recessed stays black, darker in dark; the tints turn from black to white.
  EXPECT_EQ(both(recessedFill), std::pair(black.opacity(0.04), black.opacity(0.12)));
  EXPECT_EQ(both(hoverTint), std::pair(black.opacity(0.06), white.opacity(0.08)));
  EXPECT_EQ(both(pressedTint), std::pair(black.opacity(0.11), white.opacity(0.14)));
  // Primary buttons cast no shadow in dark; secondary ones do.
  EXPECT_EQ(primaryShadow.resolved(Appearance::dark).alpha, 0);
  EXPECT_EQ(both(controlShadow),
            std::pair(SRGBColor{16 / 255.0, 24 / 255.0, 40 / 255.0, 0.05}, black.opacity(0.2)));
  EXPECT_EQ(both(attentionChipFill),
            std::pair(rgb(255, 248, 238), SRGBColor{242 / 255.0, 129 / 255.0, 9 / 255.0, 0.2}));
  EXPECT_EQ(rgb(18, 26, 41).red, 18 / 255.0);
  EXPECT_EQ(brand, rgb(59, 123, 251));
  EXPECT_EQ(markGlow, (SRGBColor{25 / 255.0, 118 / 255.0, 1, 0.45}));

  EXPECT_EQ(DSAnimations::pressIn, AnimationCurve::easeOut(0.06));
  EXPECT_EQ(DSAnimations::settle, AnimationCurve::easeOut(0.16));
  EXPECT_EQ(DSAnimations::pageSpring.kind, AnimationCurve::Kind::spring);
  EXPECT_EQ(DSAnimations::pageSpring.response, 0.18);
  EXPECT_EQ(DSAnimations::pageSpring.dampingFraction, 1);
  EXPECT_EQ(DSAnimations::markSpring.response, 0.25);
  EXPECT_EQ(DSTextStyles::pageTitle, (TextStyle{15, TextStyle::Weight::medium, -0.23}));
  EXPECT_EQ(DSTextStyles::caption, (TextStyle{11, TextStyle::Weight::regular, 0.06}));
}

TEST(DSTokens, SpringsSettleWithoutOvershoot) {
  // A critically damped spring rises steadily from 0 to exactly 1.
  double last = 0;
  for (int i = 1; i <= 100; ++i) {
    const double progress = springProgress(i / 100.0);
    EXPECT_GT(progress, last) << i;
    EXPECT_LE(progress, 1.0) << i;
    last = progress;
  }
  EXPECT_EQ(springProgress(0), 0);
  EXPECT_DOUBLE_EQ(springProgress(1), 1);
  // Most of the way there by the response.
  const double atResponse =
      springProgress(DSAnimations::pageSpring.response / DSAnimations::pageSpring.duration);
  EXPECT_GT(atResponse, 0.95);
  EXPECT_NEAR(DSAnimations::pageSpring.duration, 0.2645, 0.001);
}

// The views read the tokens through the QML singleton: every two-variant
// colour follows a change of appearance at once, the fixed ones stay.
TEST(DSTokens, FollowTheAppearanceInTheViews) {
  QmlScene scene(QStringLiteral(R"(
      import QtQuick
      import Kavori.UI
      Item {
          width: 10; height: 10
          property color primary: DSTokens.textPrimary
          property color window: DSTokens.windowBackground
          property color brand: DSTokens.brand
          property bool dark: DSTokens.dark
          property int settle: DSTokens.settle.duration
          property int pageSpring: DSTokens.pageSpring.duration
          property real titleSize: DSTokens.pageTitle.pixelSize
          property real titleTracking: DSTokens.pageTitle.letterSpacing
          property int titleWeight: DSTokens.pageTitle.weight
      })"));
  QQuickItem* root = scene.root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->property("primary").value<QColor>(), QColor(15, 23, 42));
  EXPECT_EQ(root->property("window").value<QColor>(), QColor(250, 251, 255));
  EXPECT_EQ(root->property("dark").toBool(), false);

  scene.tokens().setAppearance(Appearance::dark);
  EXPECT_EQ(root->property("primary").value<QColor>(), QColor(241, 245, 249));
  EXPECT_EQ(root->property("window").value<QColor>(), QColor(29, 32, 39));
  EXPECT_EQ(root->property("brand").value<QColor>(), QColor(59, 123, 251));
  EXPECT_EQ(root->property("dark").toBool(), true);

  scene.tokens().setAppearance(std::nullopt);
  EXPECT_EQ(root->property("primary").value<QColor>(), QColor(15, 23, 42));

  EXPECT_EQ(root->property("settle").toInt(), 160);
  EXPECT_EQ(root->property("pageSpring").toInt(), 265);
  EXPECT_NEAR(scene.tokens().pageSpring().easing.valueForProgress(0.5), springProgress(0.5), 1e-9);
  EXPECT_NEAR(scene.tokens().settle().easing.valueForProgress(0.5), 0.685, 0.01);
  EXPECT_EQ(root->property("titleSize").toDouble(), 15);
  // Letter spacing is kept in 64ths of a pixel.
  EXPECT_NEAR(root->property("titleTracking").toDouble(), -0.23, 1 / 64.0);
  EXPECT_EQ(root->property("titleWeight").toInt(), QFont::Medium);
}

}  // namespace
}  // namespace kavori
