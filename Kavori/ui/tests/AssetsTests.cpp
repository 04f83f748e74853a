#include <gtest/gtest.h>

#include <qrencode.h>

#include <QColor>
#include <QImage>
#include <QSet>

#include <memory>

#include "Kavori/Assets.hpp"
#include "Kavori/PhoneAppPages.hpp"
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

// Each store code encodes its page's address: drawn at its natural size,
// one pixel per square, it is the code the encoder makes of the address.
TEST(Assets, StoreCodesEncodeTheStorePages) {
  for (const auto& [name, page] : {std::pair("AppStoreCode", PhoneAppPages::appStore),
                                   std::pair("GooglePlayCode", PhoneAppPages::googlePlay)}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(page, 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    ASSERT_TRUE(code);
    const QSize natural = Assets::naturalSize(name).toSize();
    const int quiet = 4;
    ASSERT_EQ(natural, QSize(code->width + 2 * quiet, code->width + 2 * quiet));
    const QImage image = Assets::image(name, natural * 3, std::nullopt, false);
    int differing = 0;
    for (int y = 0; y < natural.height(); ++y) {
      for (int x = 0; x < natural.width(); ++x) {
        const int mx = x - quiet;
        const int my = y - quiet;
        const bool inCode = mx >= 0 && my >= 0 && mx < code->width && my < code->width;
        const bool dark = inCode && (code->data[my * code->width + mx] & 1);
        // The middle of the square, enlarged three times without blending.
        const QRgb pixel = image.pixel(3 * x + 1, 3 * y + 1);
        differing += (qGray(pixel) < 128) != dark;
        EXPECT_TRUE(qGray(pixel) == 0 || qGray(pixel) == 255) << x << ", " << y;
      }
    }
    EXPECT_EQ(differing, 0);
  }
  EXPECT_STREQ(PhoneAppPages::appStore, KAVORI_APP_STORE_PAGE);
  EXPECT_STREQ(PhoneAppPages::googlePlay, KAVORI_GOOGLE_PLAY_PAGE);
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
