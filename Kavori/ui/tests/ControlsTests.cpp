#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>
#include <QSignalSpy>

#include "Kavori/DSColors.hpp"
#include "Kavori/DSTokens.hpp"
#include "UITestSupport.hpp"

namespace kavori {
namespace {

using testing::AnimationClock;
using testing::QmlScene;
using testing::SceneOptions;

QString sceneWith(const char* control) {
  return QStringLiteral("import QtQuick\nimport Kavori.UI\nItem { width: 240; height: 120\n") +
         control + "\n}";
}

QColor colorOf(const QQuickItem* item) {
  return item->property("color").value<QColor>();
}

struct Button {
  QmlScene scene;
  QQuickItem* button;
  explicit Button(const char* control, SceneOptions options = SceneOptions())
      : scene(sceneWith(control), options), button(scene.find("button")) {
    EXPECT_NE(button, nullptr);
  }
  qreal opacity() const { return button->opacity(); }
  qreal scale() const { return button->scale(); }
  QQuickItem* layer(const char* name) const { return testing::findItem(button, name); }
};

// Pressed with the pointer, a secondary button dims to 0.85 and shrinks to
// 0.985 over pressIn (0.06 s), and comes back over settle (0.16 s).
TEST(DSButtonStyle, PressedWithThePointerDimsAndShrinksInTime) {
  Button b(R"(DSButtonStyle { objectName: "button"; x: 20; y: 20; text: "Try again" })");
  b.scene.hover(b.button);
  AnimationClock::advance(500);
  b.scene.press(b.button);
  AnimationClock::advance(30);
  EXPECT_GT(b.opacity(), 0.85);
  EXPECT_LT(b.opacity(), 1);
  EXPECT_GT(b.scale(), 0.985);
  EXPECT_LT(b.scale(), 1);
  AnimationClock::advance(30);
  EXPECT_DOUBLE_EQ(b.opacity(), 0.85);
  EXPECT_DOUBLE_EQ(b.scale(), 0.985);

  b.scene.release(b.button);
  AnimationClock::advance(60);
  EXPECT_LT(b.opacity(), 1);
  EXPECT_LT(b.scale(), 1);
  AnimationClock::advance(100);
  EXPECT_DOUBLE_EQ(b.opacity(), 1);
  EXPECT_DOUBLE_EQ(b.scale(), 1);
}

// From the keyboard the same press dims at once and never shrinks; with
// reduce motion on, a pointer press does the same.
TEST(DSButtonStyle, PressedOtherwiseDimsAtOnceWithoutShrinking) {
  {
    Button b(R"(DSButtonStyle { objectName: "button"; x: 20; y: 20; text: "Try again" })");
    b.scene.focusByKeyboard(b.button);
    b.scene.keyPress(Qt::Key_Space);
    EXPECT_DOUBLE_EQ(b.opacity(), 0.85);
    EXPECT_DOUBLE_EQ(b.scale(), 1);
    b.scene.keyRelease(Qt::Key_Space);
    EXPECT_DOUBLE_EQ(b.opacity(), 1);
  }
  {
    Button b(R"(DSButtonStyle { objectName: "button"; x: 20; y: 20; text: "Try again" })",
             SceneOptions{Appearance::light, 1, true});
    b.scene.hover(b.button);
    b.scene.press(b.button);
    EXPECT_DOUBLE_EQ(b.opacity(), 0.85);
    EXPECT_DOUBLE_EQ(b.scale(), 1);
    b.scene.release(b.button);
    EXPECT_DOUBLE_EQ(b.opacity(), 1);
  }
}

// Hover washes fade in and out over hoverFade (0.1 s); a destructive
// button's is black at 0.08; a disabled button shows none.
TEST(DSButtonStyle, FadesItsHoverWash) {
  Button b(R"(DSButtonStyle { objectName: "button"; x: 20; y: 20; text: "Sign out"
                              kind: DSButtonStyle.Destructive })",
           SceneOptions{Appearance::dark, 1, false});
  QQuickItem* wash = b.layer("wash");
  ASSERT_NE(wash, nullptr);
  EXPECT_EQ(colorOf(wash).alpha(), 0);
  b.scene.hover(b.button);
  AnimationClock::advance(50);
  EXPECT_GT(colorOf(wash).alphaF(), 0.01);
  EXPECT_LT(colorOf(wash).alphaF(), 0.07);
  AnimationClock::advance(50);
  EXPECT_EQ(colorOf(wash), QColor::fromRgbF(0, 0, 0, 0.08f));
  b.scene.moveAway();
  AnimationClock::advance(100);
  EXPECT_EQ(colorOf(wash).alpha(), 0);

  b.button->setEnabled(false);
  b.scene.hover(b.button);
  AnimationClock::advance(100);
  EXPECT_EQ(colorOf(wash).alpha(), 0);
  EXPECT_DOUBLE_EQ(b.opacity(), 0.5);
}

// A primary button goes dark at once when pressed, from the pointer or not,
// and fades back over settle.
TEST(DSPrimaryButtonStyle, DarkensAtOnceAndFadesBack) {
  Button b(R"(DSPrimaryButtonStyle { objectName: "button"; x: 20; y: 20; text: "Set up" })");
  QQuickItem* wash = b.layer("wash");
  ASSERT_NE(wash, nullptr);
  b.scene.hover(b.button);
  AnimationClock::advance(500);
  EXPECT_EQ(colorOf(wash), DSTokens::color(DSColors::primaryHoverTint));
  b.scene.press(b.button);
  EXPECT_EQ(colorOf(wash), DSTokens::color(DSColors::primaryPressedTint));
  EXPECT_DOUBLE_EQ(b.scale(), 1);
  b.scene.release(b.button);
  AnimationClock::advance(80);
  EXPECT_GT(colorOf(wash).alphaF(), 0.08f);
  EXPECT_LT(colorOf(wash).alphaF(), 0.18f);
  AnimationClock::advance(80);
  EXPECT_EQ(colorOf(wash), DSTokens::color(DSColors::primaryHoverTint));
}

// A label too long for the button wraps, and the button grows to hold it.
TEST(DSButtonStyle, WrapsALongLabelAndGrows) {
  QmlScene scene(sceneWith(R"(
      Column {
          DSButtonStyle { objectName: "short"; width: 160; text: "Try again" }
          DSPrimaryButtonStyle { objectName: "long"; width: 160
              text: "Restart Kavori to install the update now" }
      })"));
  QQuickItem* shortOne = scene.find("short");
  QQuickItem* longOne = scene.find("long");
  ASSERT_TRUE(shortOne && longOne);
  EXPECT_DOUBLE_EQ(shortOne->height(), 28);
  EXPECT_GT(longOne->height(), 40);
  QQuickItem* label = longOne->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(label, nullptr);
  EXPECT_GE(label->height(), label->implicitHeight());
  EXPECT_GE(label->property("lineCount").toInt(), 2);
}

// The spinner turns clockwise once a second while shown, starts again from
// the top when shown again, and stands still under reduce motion.
TEST(DSSpinner, TurnsOnceASecondUnlessMotionIsReduced) {
  const char* spinner = R"(DSSpinner { objectName: "spinner" })";
  QmlScene scene(sceneWith(spinner));
  QQuickItem* item = scene.find("spinner");
  QQuickItem* arc = scene.find("arc");
  ASSERT_TRUE(item && arc);
  AnimationClock::advance(250);
  EXPECT_NEAR(arc->rotation(), 90, 0.5);
  AnimationClock::advance(500);
  EXPECT_NEAR(arc->rotation(), 270, 0.5);
  item->setVisible(false);
  AnimationClock::advance(100);
  EXPECT_EQ(arc->rotation(), 0);
  item->setVisible(true);
  AnimationClock::advance(125);
  EXPECT_NEAR(arc->rotation(), 45, 0.5);

  QmlScene still(sceneWith(spinner), SceneOptions{Appearance::light, 1, true});
  AnimationClock::advance(250);
  EXPECT_EQ(still.find("arc")->rotation(), 0);
  still.tokens().setReduceMotion(false);
  AnimationClock::advance(250);
  EXPECT_NEAR(still.find("arc")->rotation(), 90, 0.5);
}

// The switch shows `isOn`; flipping it asks for the other value and moves
// nothing until the owner changes `isOn`.
TEST(SettingsSwitch, AsksForTheOtherValueAndFollowsItsOwner) {
  QmlScene scene(sceneWith(R"(SettingsSwitch { objectName: "switch"; width: 240
                                               title: "Open at Login" })"));
  QQuickItem* row = scene.find("switch");
  ASSERT_NE(row, nullptr);
  EXPECT_DOUBLE_EQ(row->height(), 32);
  QSignalSpy flipped(row, SIGNAL(flipped(bool)));
  QQuickItem* indicator = row->property("indicator").value<QQuickItem*>();
  ASSERT_NE(indicator, nullptr);
  // At the trailing edge, inside the row's padding.
  EXPECT_DOUBLE_EQ(indicator->x() + indicator->width(), 240 - 10);

  scene.press(indicator);
  scene.release(indicator);
  ASSERT_EQ(flipped.count(), 1);
  EXPECT_EQ(flipped.at(0).at(0).toBool(), true);
  EXPECT_FALSE(row->property("checked").toBool());

  row->setProperty("isOn", true);
  EXPECT_TRUE(row->property("checked").toBool());
  scene.focusByKeyboard(row);
  scene.keyPress(Qt::Key_Space);
  scene.keyRelease(Qt::Key_Space);
  ASSERT_EQ(flipped.count(), 2);
  EXPECT_EQ(flipped.at(1).at(0).toBool(), false);
  EXPECT_TRUE(row->property("checked").toBool());
}

}  // namespace
}  // namespace kavori
