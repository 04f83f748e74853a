#include <gtest/gtest.h>

#include <QImage>
#include <QPainterPath>

#include "Kavori/DSShadow.hpp"
#include "Kavori/RoundedRectanglePath.hpp"

namespace kavori {
namespace {

// A continuous corner leaves its edge about 1.53 radii from the corner and
// stays inside the quarter circle of the same radius; a corner that cannot
// fit its side is drawn circular, and a radius never exceeds half a side.
TEST(RoundedRectanglePath, TurnsCornersContinuouslyWhereTheyFit) {
  const QRectF button(0, 0, 120, 28);
  const QPainterPath continuous = roundedRectanglePath(button, 8, Corners::continuous);
  const QPainterPath circular = roundedRectanglePath(button, 8, Corners::circular);
  EXPECT_EQ(continuous.boundingRect(), button);
  EXPECT_EQ(circular.boundingRect(), button);

  // Near the edge the continuous corner bends away earlier than the
  // circle, which is nearly straight there; at the diagonal both pass the
  // same point.
  EXPECT_TRUE(circular.contains(QPointF(6.4, 0.26)));
  EXPECT_FALSE(continuous.contains(QPointF(6.4, 0.26)));
  EXPECT_TRUE(continuous.contains(QPointF(6.4, 0.5)));
  EXPECT_TRUE(continuous.contains(QPointF(2.5, 2.5)));
  EXPECT_FALSE(continuous.contains(QPointF(2.2, 2.2)));
  EXPECT_FALSE(circular.contains(QPointF(2.2, 2.2)));
  // The same at every corner.
  for (const QPointF& corner : {QPointF(117.5, 2.5), QPointF(117.5, 25.5), QPointF(2.5, 25.5)})
    EXPECT_TRUE(continuous.contains(corner)) << corner.x() << ", " << corner.y();
  EXPECT_FALSE(continuous.contains(QPointF(119.5, 27.5)));

  // A capsule: a continuous corner of half the height does not fit.
  const QRectF chip(0, 0, 60, 18);
  EXPECT_EQ(roundedRectanglePath(chip, 9, Corners::continuous),
            roundedRectanglePath(chip, 9, Corners::circular));
  EXPECT_EQ(roundedRectanglePath(chip, 40, Corners::circular),
            roundedRectanglePath(chip, 9, Corners::circular));
  EXPECT_TRUE(roundedRectanglePath(chip, 0, Corners::continuous).contains(QPointF(0.1, 0.1)));
}

TEST(DSShadow, BlursWithoutLosingCoverage) {
  QImage dot(21, 21, QImage::Format_Alpha8);
  dot.fill(0);
  dot.scanLine(10)[10] = 255;
  const QImage blurred = gaussianBlurred(dot, 2);
  int total = 0;
  for (int y = 0; y < blurred.height(); ++y)
    for (int x = 0; x < blurred.width(); ++x) total += blurred.constScanLine(y)[x];
  EXPECT_NEAR(total, 255, 30);
  const auto at = [&](int x, int y) { return blurred.constScanLine(y)[x]; };
  EXPECT_GT(at(10, 10), at(12, 10));
  EXPECT_EQ(at(12, 10), at(8, 10));
  EXPECT_EQ(at(10, 12), at(12, 10));
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(gaussianBlurred(dot, 0).constScanLine(10)[10], 255);
}

}  // namespace
}  // namespace kavori
