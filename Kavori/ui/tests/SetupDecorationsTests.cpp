#include <gtest/gtest.h>

#include <QQuickItem>

#include <numbers>

#include "Kavori/SetupGridCanvas.hpp"
#include "Kavori/SetupGridCells.hpp"
#include "Kavori/SetupViewModel.hpp"
#include "UITestSupport.hpp"

namespace kavori {
namespace {

using namespace SetupGridCells;
using testing::AnimationClock;
using testing::QmlScene;
using testing::SceneOptions;

// No cell is darker than 0.083 or vanishes; the corners are nearly clear
// (the fall-off is close to 0 there) and the field is densest about its
// centre, at every phase.
TEST(SetupGrid, KeepsEveryCellWithinItsOpacityBounds) {
  for (int phase = 0; phase < phases; ++phase) {
    SCOPED_TRACE(phase);
    const double angle = phaseAngle(phase);
    double centre = 0;
    int centreCells = 0;
    double edge = 0;
    int edgeCells = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
      for (int column = firstColumn; column <= lastColumn; ++column) {
        const double o = opacity(row, column, angle);
        EXPECT_GT(o, 0);
        EXPECT_LE(o, densest);
        if (std::abs(row) <= 2 && std::abs(column) <= 6) {
          centre += o;
          ++centreCells;
        }
        if (std::abs(row) == 5 || std::abs(column) >= 13) {
          edge += o;
          ++edgeCells;
        }
      }
    }
    for (const auto& [row, column] : {std::pair(-5, -14), {-5, 14}, {5, -14}, {5, 14}})
      EXPECT_LT(opacity(row, column, angle), 0.0031) << row << ", " << column;
    EXPECT_GT(centre / centreCells, 4 * edge / edgeCells);
  }
  EXPECT_NEAR(opacity(0, 0, 0), std::exp(0) * (0.3 + 0.45 + 0 + 0.05) * densest, 1e-12);
  EXPECT_NEAR(phaseAngle(2), 4 * std::numbers::pi / 3, 1e-12);
}

// The cells sit on their pitch, centred: the outer ones touch the canvas's
// edges.
TEST(SetupGrid, CentresItsCellsOnTheCanvas) {
  EXPECT_EQ(cellX(firstColumn), 0);
  EXPECT_EQ(cellX(lastColumn) + cellSize, canvasWidth);
  EXPECT_EQ(cellY(firstRow), 0);
  EXPECT_EQ(cellY(lastRow) + cellSize, canvasHeight);
  EXPECT_EQ(cellX(1) - cellX(0), pitch);
}

QObject* cycleOf(const QmlScene& scene) {
  return scene.root()->findChild<QObject*>(QStringLiteral("gridCycle"));
}

// The three phases are each drawn once however long the grid shimmers; the
// cycle stops while the window is hidden and starts again when it is shown.
TEST(SetupGrid, DrawsEachPhaseOnceAndCyclesOnlyWhileShown) {
  QmlScene scene(QStringLiteral("import Kavori.UI\nSetupGrid {}"));
  ASSERT_NE(scene.root(), nullptr);
  QObject* cycle = cycleOf(scene);
  ASSERT_NE(cycle, nullptr);
  EXPECT_TRUE(cycle->property("running").toBool());
  const auto phase = [&](int i) {
    return qobject_cast<SetupGridCanvas*>(scene.find(QStringLiteral("gridPhase%1").arg(i)));
  };
  scene.grab();
  for (int step = 0; step < 30; ++step) {
    AnimationClock::advance(1000);
    scene.grab();
  }
  // Halfway through the first cross-fade of a new cycle (36.1 s .. 40 s).
  AnimationClock::advance(6100 + 1950 - 0);
  EXPECT_NEAR(phase(0)->opacity(), 0.5, 0.05);
  EXPECT_NEAR(phase(1)->opacity(), 0.5, 0.05);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(phase(i)->drawings(), 1) << i;

  scene.view().hide();
  QCoreApplication::processEvents();
  EXPECT_FALSE(cycle->property("running").toBool());
  scene.view().show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(cycle->property("running").toBool());
  EXPECT_EQ(phase(0)->opacity(), 1);
}

// Under reduce motion the grid is the first phase, still.
TEST(SetupGrid, StandsStillUnderReduceMotion) {
  QmlScene scene(QStringLiteral("import Kavori.UI\nSetupGrid {}"),
                 SceneOptions{.reduceMotion = true});
  ASSERT_NE(scene.root(), nullptr);
  EXPECT_FALSE(cycleOf(scene)->property("running").toBool());
  scene.grab();
  EXPECT_TRUE(scene.find(QStringLiteral("gridPhase0"))->isVisible());
  EXPECT_FALSE(scene.find(QStringLiteral("gridPhase1"))->isVisible());
  EXPECT_FALSE(scene.find(QStringLiteral("gridPhase2"))->isVisible());
  EXPECT_EQ(scene.find(QStringLiteral("gridPhase0"))->opacity(), 1);
}

void showBadge(QmlScene& scene, const QString& text, SetupViewModel::BadgeFill fill,
               SetupViewModel::MarkAnimation animation) {
  QMetaObject::invokeMethod(scene.root(), "showBadge", Q_ARG(QVariant, text),
                            Q_ARG(QVariant, static_cast<int>(fill)),
                            Q_ARG(QVariant, static_cast<int>(animation)));
}

// A new badge fades in from a little smaller over the settle, the check mark
// over the mark's spring, while the old one fades out; under reduce motion,
// or without an animation (the tray help page), it is there at once.
TEST(SetupMark, BringsItsBadgeInAndOut) {
  using Fill = SetupViewModel::BadgeFill;
  using Animation = SetupViewModel::MarkAnimation;
  QmlScene scene(QStringLiteral("import Kavori.UI\nSetupMark {}"));
  ASSERT_NE(scene.root(), nullptr);
  QQuickItem* badge = scene.find(QStringLiteral("badge"));
  QQuickItem* leaving = scene.find(QStringLiteral("leavingBadge"));
  ASSERT_TRUE(badge && leaving);
  EXPECT_FALSE(badge->isVisible());

  showBadge(scene, QStringLiteral("\u2022\u2022\u2022"), Fill::Waiting, Animation::Settle);
  AnimationClock::advance(0);
  EXPECT_LT(badge->opacity(), 0.1);
  EXPECT_NEAR(badge->scale(), 0.94, 0.01);
  AnimationClock::advance(80);
  EXPECT_GT(badge->opacity(), 0.3);
  EXPECT_LT(badge->opacity(), 1);
  AnimationClock::advance(100);
  EXPECT_EQ(badge->opacity(), 1);
  EXPECT_EQ(badge->scale(), 1);

  showBadge(scene, QStringLiteral("\u2713"), Fill::Success, Animation::MarkSpring);
  AnimationClock::advance(200);
  EXPECT_LT(badge->opacity(), 1) << "the spring takes longer than the settle";
  EXPECT_GT(leaving->opacity(), 0);
  AnimationClock::advance(200);
  EXPECT_EQ(badge->opacity(), 1);
  EXPECT_EQ(leaving->opacity(), 0);

  showBadge(scene, QString(), Fill::Warning, Animation::None);
  EXPECT_FALSE(badge->isVisible());
  EXPECT_EQ(leaving->opacity(), 0);
  scene.tokens().setReduceMotion(true);
  showBadge(scene, QStringLiteral("!"), Fill::Warning, Animation::Settle);
  EXPECT_EQ(badge->opacity(), 1);
  EXPECT_EQ(badge->scale(), 1);
}

}  // namespace
}  // namespace kavori
