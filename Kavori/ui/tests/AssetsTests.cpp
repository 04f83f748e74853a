#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSet>

#include "Kavori/Assets.hpp"
#include "UITestSupport.hpp"

namespace kavori {
namespace {

using testing::everyLook;
using testing::Look;
using testing::QmlScene;

int opaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
  return count;
}

TEST(Assets, DrawEveryNamedImage) {
  ASSERT_EQ(Assets::names().size(), 11);
  for (const QString& name : Assets::names()) {
    SCOPED_TRACE(name.toStdString());
    const QSizeF natural = Assets::naturalSize(name);
    ASSERT_FALSE(natural.isEmpty());
    const QImage image = Assets::image(name, (natural * 2).toSize());
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(opaquePixels(image), 0);
    // Tinted, every pixel takes the tint and keeps its coverage.
    const QImage tinted = Assets::image(name, (natural * 2).toSize(), QColor(10, 200, 30));
    EXPECT_EQ(opaquePixels(tinted), opaquePixels(image));
  }
  EXPECT_TRUE(Assets::path("Nothing").isEmpty());
  EXPECT_TRUE(Assets::image("Nothing", QSize(10, 10)).isNull());
}

// "Logo" is tinted as a template: one colour, with transparency inside its
// outline, in the proportions of the icon's rectangle (12.62 × 16).
TEST(Assets, LogoIsASingleColourTemplate) {
  const QSizeF natural = Assets::naturalSize("Logo");
  EXPECT_NEAR(natural.width() / natural.height(), 12.62 / 16, 0.005);
  const QImage logo = Assets::image("Logo", QSize(126, 160)).convertToFormat(QImage::Format_ARGB32);
  QSet<QRgb> colours;
  int clearInside = 0;
  for (int y = 0; y < logo.height(); ++y) {
    for (int x = 0; x < logo.width(); ++x) {
      const QRgb pixel = logo.pixel(x, y);
      if (qAlpha(pixel) == 255) colours.insert(pixel);
      // The ring cut around the orb, well inside the outline.
      if (y > 40 && y < 150 && x > 10 && x < 116 && qAlpha(pixel) == 0) ++clearInside;
    }
  }
  EXPECT_EQ(colours.size(), 1);
  EXPECT_GT(clearInside, 500);
}

// Every asset as the views draw it, for review.
TEST(Assets, SavesTheAssetSheetAsPictures) {
  for (const Look& look : everyLook) {
    QmlScene scene(QStringLiteral("import Kavori.UI.Tests\nAssetSheet {}"), look);
    ASSERT_NE(scene.root(), nullptr);
    testing::saveScreenshot(scene.grab(), QStringLiteral("controls"), QStringLiteral("assets"),
                            look);
  }
}

}  // namespace
}  // namespace kavori
