#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPainter>

#include <cmath>
#include <memory>

#include "Kavori/KavoriApplication.hpp"
#include "Kavori/MenuBarIcon.hpp"
#include "Kavori/MenuBarIconImage.hpp"
#include "UITestSupport.hpp"

namespace kavori {
namespace {

using Icon = MenuBarStatus::Icon;

// The badge's centre and the ring's outer radius, in points.
constexpr QPointF badgeCentre(16.5, 16);
constexpr double badgeRadius = 5;
constexpr double ringRadius = 5.75;

int alphaAt(const QImage& image, QPointF point, int scale) {
  return qAlpha(
      image.pixel(static_cast<int>(point.x() * scale), static_cast<int>(point.y() * scale)));
}

// The distance of a pixel's centre from the badge's centre, in points.
double fromBadge(int x, int y, int scale) {
  const QPointF centre((x + 0.5) / scale, (y + 0.5) / scale);
  return std::hypot(centre.x() - badgeCentre.x(), centre.y() - badgeCentre.y());
}

TEST(MenuBarIconImage, DrawsTwentyTwoPointsAtEitherScale) {
  for (const int scale : {1, 2}) {
    const QImage image = MenuBarIconImage::draw(Icon::plain, scale, Qt::black);
    EXPECT_EQ(image.size(), QSize(22 * scale, 22 * scale));
    EXPECT_EQ(image.devicePixelRatio(), scale);
  }
  const QIcon icon = MenuBarIconImage::icon(Icon::plain, Qt::black);
  EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(22, 22), QSize(44, 44)}));
}

TEST(MenuBarIconImage, MutedMarkIsHalfAsOpaque) {
  for (const int scale : {1, 2}) {
    const QImage plain = MenuBarIconImage::draw(Icon::plain, scale, Qt::black);
    const QImage muted = MenuBarIconImage::draw(Icon::muted, scale, Qt::black);
    int solid = 0;
    for (int y = 0; y < plain.height(); ++y) {
      for (int x = 0; x < plain.width(); ++x) {
        const int full = qAlpha(plain.pixel(x, y));
        if (full == 255) ++solid;
        EXPECT_NEAR(qAlpha(muted.pixel(x, y)), full / 2.0, 1.5) << x << ", " << y << " @" << scale;
      }
    }
    EXPECT_GT(solid, 40 * scale * scale) << "the mark is drawn";
  }
}

// At 44 pixels the clear ring is 1.5 pixels wide.
TEST(MenuBarIconImage, BadgeIsOpaqueInsideAClearRing) {
  constexpr int scale = 2;
  const QImage plain = MenuBarIconImage::draw(Icon::plain, scale, Qt::black);
  const QImage badged = MenuBarIconImage::draw(Icon::updateBadge, scale, Qt::black);

  // The disc around the arrow.
  for (const QPointF offset : {QPointF(-4, 0), QPointF(4, 0), QPointF(-3, 3), QPointF(3, 3)})
    EXPECT_EQ(alphaAt(badged, badgeCentre + offset, scale), 255)
        << offset.x() << ", " << offset.y();
  // The arrow, cut out of it.
  EXPECT_EQ(alphaAt(badged, badgeCentre + QPointF(0, 1), scale), 0);
  EXPECT_EQ(alphaAt(badged, badgeCentre + QPointF(0, -2), scale), 0);

  int ringOverMark = 0;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      const double distance = fromBadge(x, y, scale);
      const int under = qAlpha(plain.pixel(x, y));
      const int shown = qAlpha(badged.pixel(x, y));
      if (distance > badgeRadius + 0.3 && distance < ringRadius - 0.3 && under == 255) {
        ++ringOverMark;
        EXPECT_EQ(shown, 0) << "the ring is clear at " << x << ", " << y;
      }
      if (distance > ringRadius + 0.5) {
        EXPECT_EQ(shown, under) << "the mark elsewhere " << x << ", " << y;
      }
    }
  }
  EXPECT_GT(ringOverMark, 0) << "the ring crosses the mark";
}

TEST(MenuBarIconImage, TakesTheTintAsATemplate) {
  const QColor tint(241, 245, 249);
  const QImage image =
      MenuBarIconImage::draw(Icon::updateBadge, 2, tint).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) < 128) continue;
      EXPECT_NEAR(qRed(pixel), tint.red(), 2);
      EXPECT_NEAR(qGreen(pixel), tint.green(), 2);
      EXPECT_NEAR(qBlue(pixel), tint.blue(), 2);
    }
  }
}

// The three icons as a tray shows them, on a panel of each appearance.
TEST(MenuBarIconImage, SavesEachKindAsAPicture) {
  for (const testing::Look& look : testing::everyLook) {
    DSTokens tokens(testing::pointerRecorder());
    tokens.setAppearance(look.appearance);
    const int side = 22 * look.scale;
    QImage strip(side * 3 + 8 * look.scale * 4, side + 8 * look.scale * 2,
                 QImage::Format_ARGB32_Premultiplied);
    strip.fill(tokens.popoverBackground());
    QPainter painter(&strip);
    int x = 8 * look.scale;
    for (const Icon kind : {Icon::plain, Icon::muted, Icon::updateBadge}) {
      QImage icon = MenuBarIconImage::draw(kind, look.scale, tokens.textPrimary());
      icon.setDevicePixelRatio(1);
      painter.drawImage(x, 8 * look.scale, icon);
      x += side + 8 * look.scale;
    }
    painter.end();
    testing::saveScreenshot(strip, QStringLiteral("menu-bar-icon"), QStringLiteral("kinds"), look);
  }
}

// The tray's tooltip is the icon's accessible name.
TEST(MenuBarIcon, ShowsAndNamesEachStatus) {
  using Attention = MenuBarStatus::Attention;
  testing::TestCore core;
  DSTokens tokens(testing::pointerRecorder());
  MenuBarIcon icon(core.bridge, nullptr, tokens);
  const struct {
    MenuBarStatus status;
    Icon kind;
    const char* name;
  } cases[] = {
      {MenuBarStatus::needsAttention(Attention::notSetUp), Icon::muted, "Kavori: Needs attention"},
      {MenuBarStatus::needsAttention(Attention::sessionEnded), Icon::muted,
       "Kavori: Needs attention"},
      {MenuBarStatus::needsAttention(Attention::providerOff), Icon::muted,
       "Kavori: Needs attention"},
      {MenuBarStatus::updateWaiting(), Icon::updateBadge, "Kavori: Ready"},
      {MenuBarStatus::ready(), Icon::plain, "Kavori: Ready"},
  };
  for (const auto& c : cases) {
    icon.show(c.status);
    EXPECT_EQ(icon.kind(), c.kind) << c.name;
    EXPECT_EQ(icon.tray().toolTip(), QString::fromUtf8(c.name));
    const QImage drawn = icon.tray().icon().pixmap(QSize(44, 44)).toImage();
    const QImage expected = MenuBarIconImage::draw(c.kind, 2, tokens.textPrimary());
    EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32),
              expected.convertToFormat(QImage::Format_ARGB32))
        << c.name;
  }
}

}  // namespace
}  // namespace kavori
