#include <gtest/gtest.h>

#include <QPainter>
#include <QQuickItem>
#include <QStringList>

#include "UITestSupport.hpp"

namespace kavori {
namespace {

using testing::AnimationClock;
using testing::everyLook;
using testing::Look;
using testing::QmlScene;

// Long enough for every hover and press animation to end.
constexpr int settled = 500;

QRect pixelsOf(const QQuickItem* item, int scale) {
  const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  return QRect((area.topLeft() * scale).toPoint(), (area.size() * scale).toSize());
}

// The control sheet in every look: the hovered and pressed cells are shown
// as the pointer leaves them, one at a time, each copied into the picture
// of the sheet at rest.
TEST(ControlSheet, SavesEveryStyleInEveryStateAsPictures) {
  const QStringList rows = {"secondary", "destructive", "secondaryDestructive",
                            "primary8",  "primary12",   "row",
                            "setupLink", "setupPreview"};
  for (const Look& look : everyLook) {
    QmlScene scene(QStringLiteral("import Kavori.UI.Tests\nControlSheet {}"), look);
    ASSERT_NE(scene.root(), nullptr);
    scene.moveAway();
    AnimationClock::advance(settled);
    QImage sheet = scene.grab();
    for (const QString& row : rows) {
      for (const QString& state : {QStringLiteral("hovered"), QStringLiteral("pressed")}) {
        SCOPED_TRACE((row + " " + state).toStdString());
        auto* cell = scene.find(row + "-" + state);
        ASSERT_NE(cell, nullptr);
        auto* loader = testing::findItem(cell, QStringLiteral("control"));
        ASSERT_NE(loader, nullptr);
        auto* control = loader->childItems().value(0);
        ASSERT_NE(control, nullptr);
        scene.hover(control);
        if (state == QStringLiteral("pressed")) scene.press(control);
        AnimationClock::advance(settled);
        const QImage shown = scene.grab();
        const QRect area = pixelsOf(cell, look.scale);
        QPainter(&sheet).drawImage(area.topLeft(), shown.copy(area));
        if (state == QStringLiteral("pressed")) scene.release(control);
        scene.moveAway();
        AnimationClock::advance(settled);
      }
    }
    testing::saveScreenshot(sheet, QStringLiteral("controls"), QStringLiteral("control-sheet"),
                            look);
  }
}

}  // namespace
}  // namespace kavori
