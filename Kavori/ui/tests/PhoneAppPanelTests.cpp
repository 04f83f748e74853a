#include <gtest/gtest.h>

#include <qrencode.h>

#include <QAccessible>
#include <QImage>
#include <QQuickItem>

#include <memory>
#include <string>
#include <vector>

#include "Kavori/PhoneAppCards.hpp"
#include "Kavori/PhoneAppPages.hpp"
#include "Kavori/PhoneAppPanel.hpp"
#include "Kavori/StoreCode.hpp"
#include "UITestSupport.hpp"

namespace kavori {
namespace {

using testing::QmlScene;

const std::string appStore = "https://apps.apple.com/app/kavori/id6450000000";
const std::string googlePlay = "https://play.google.com/store/apps/details?id=org.kavori.app";

// A card for each store page that is a URL, App Store first; an address
// that is no URL (none at all, in a build without one) drops its card only.
TEST(PhoneAppCards, ShowACardForEachStorePageThatIsAURL) {
  struct Case {
    std::string appStore;
    std::string googlePlay;
    std::vector<std::string> stores;
  };
  const std::vector<Case> cases = {
      {appStore, googlePlay, {"App Store", "Google Play"}},
      {"", googlePlay, {"Google Play"}},
      {"apps.apple.com/app/kavori", googlePlay, {"Google Play"}},
      {appStore, "https://play google com", {"App Store"}},
      {appStore, "", {"App Store"}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appStore + " | " + c.googlePlay);
    std::vector<std::string> stores;
    for (const PhoneAppCard& card : phoneAppCards(c.appStore, c.googlePlay))
      stores.emplace_back(card.store);
    EXPECT_EQ(stores, c.stores);
  }
  const std::vector<PhoneAppCard> both = phoneAppCards(appStore, googlePlay);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], (PhoneAppCard{"iPhone", "App Store", "AppleMark", appStore}));
  EXPECT_EQ(both[1], (PhoneAppCard{"Android", "Google Play", "GooglePlayMark", googlePlay}));
}

// The build names no store page unless it is told one: no card then.
TEST(PhoneAppCards, AreNoneWithoutTheBuildsAddresses) {
  EXPECT_EQ(phoneAppCards(PhoneAppPages::appStore, PhoneAppPages::googlePlay).size(),
            (std::string(PhoneAppPages::appStore).empty() ? 0u : 1u) +
                (std::string(PhoneAppPages::googlePlay).empty() ? 0u : 1u));
  EXPECT_EQ(PhoneAppPanel().cards().size(),
            static_cast<qsizetype>(
                phoneAppCards(PhoneAppPages::appStore, PhoneAppPages::googlePlay).size()));
}

// A store code is the code the encoder makes of the address, in a quiet
// zone of four squares, drawn with whole, unblended pixels per square.
TEST(StoreCode, EncodesTheStorePageSharply) {
  const std::optional<StoreCode> code = StoreCode::encode(googlePlay);
  ASSERT_TRUE(code);
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> reference(
      QRcode_encodeString(googlePlay.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  ASSERT_TRUE(reference);
  ASSERT_EQ(code->size(), reference->width + 2 * StoreCode::quietZone);
  int differing = 0;
  for (int y = 0; y < code->size(); ++y) {
    for (int x = 0; x < code->size(); ++x) {
      const int mx = x - StoreCode::quietZone;
      const int my = y - StoreCode::quietZone;
      const bool inCode = mx >= 0 && my >= 0 && mx < reference->width && my < reference->width;
      differing +=
          code->dark(x, y) != (inCode && (reference->data[my * reference->width + mx] & 1));
    }
  }
  EXPECT_EQ(differing, 0);

  // 141 points at scale 2: the code fills the frame, every pixel wholly
  // dark or light, the middle of each square as the code says.
  const QImage image = code->image(QSize(282, 282));
  const double square = 282.0 / code->size();
  int wrong = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      ASSERT_TRUE(qGray(image.pixel(x, y)) == 0 || qGray(image.pixel(x, y)) == 255)
          << x << ", " << y;
  for (int y = 0; y < code->size(); ++y) {
    for (int x = 0; x < code->size(); ++x) {
      const QRgb middle =
          image.pixel(static_cast<int>((x + 0.5) * square), static_cast<int>((y + 0.5) * square));
      wrong += (qGray(middle) == 0) != code->dark(x, y);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(StoreCode::encode(""));
}

QString panelWith(const std::string& first, const std::string& second) {
  return QStringLiteral(
             "import Kavori.UI\nSetupDownloads { cards: PhoneAppPanel.cardsOf(\"%1\", "
             "\"%2\") }")
      .arg(QString::fromStdString(first), QString::fromStdString(second));
}

// The panel lays its cards out side by side, App Store on the left, 18 pt
// apart; each is one link named by its two texts; an address that is no URL
// leaves one card.
TEST(SetupDownloads, ShowsTheStoreCardsAsLinks) {
  QmlScene both(panelWith(appStore, googlePlay));
  ASSERT_NE(both.root(), nullptr);
  QQuickItem* left = both.find(QStringLiteral("storeCard0"));
  QQuickItem* right = both.find(QStringLiteral("storeCard1"));
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->width(), 157);
  EXPECT_EQ(left->height(), 205);
  EXPECT_EQ(right->x() - (left->x() + left->width()), 18);
  QAccessibleInterface* link = QAccessible::queryAccessibleInterface(left);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->role(), QAccessible::Link);
  EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("iPhone, App Store"));

  QmlScene one(panelWith("not a page", googlePlay));
  ASSERT_NE(one.root(), nullptr);
  ASSERT_NE(one.find(QStringLiteral("storeCard0")), nullptr);
  EXPECT_EQ(one.find(QStringLiteral("storeCard1")), nullptr);
  EXPECT_EQ(one.root()->width(), 157);
  QAccessibleInterface* only =
      QAccessible::queryAccessibleInterface(one.find(QStringLiteral("storeCard0")));
  EXPECT_EQ(only->text(QAccessible::Name), QStringLiteral("Android, Google Play"));
}

}  // namespace
}  // namespace kavori
