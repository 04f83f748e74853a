/*
 * Sets up a popover window that a test can open, click, type into and mirror. The constructor
 * styles the tokens and fills the home model before it creates the window, so the page starts with
 * its look and content in place. A test then calls open() to put the window on a screen, and
 * clicks and keys go to that same view. Failures here are recorded without stopping the test, so
 * callers check root() themselves.
 */
#include "PopoverFixture.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlProperty>

namespace kavori::testing {

std::vector<OrbadgeRow> orbadges(std::size_t count) {
  struct Made {
    const char* organization;
    const char* detail;
  };
  static const Made made[] = {
      {"Acme Corporation", "Staff Engineer"},
      {"Birchwood Hospital", "ada.lovelace@birchwood.health"},
      {"Cobalt Freight", "Logistics Lead"},
      {"Driftwood Studios", "Art Director"},
      {"Eastgate Bank", "Risk Analyst"},
      {"Fernhill University", "Visiting Lecturer"},
      {"Granite & Oak Law", "ada@graniteoak.law"},
      {"Harbor City Council", "Planning Officer"},
      {"Ironbridge Energy", "Field Engineer"},
      {"Juniper Labs", "Research Scientist"},
      {"Kestrel Airways", "First Officer"},
      {"Lumen Optics", "Product Manager"},
      {"Meridian Insurance", "ada.l@meridian.example"},
      {"Northwind Traders", "Account Manager"},
      {"Orchard Schools", "Governor"},
      {"Pinecrest Clinic", "Locum Physician"},
      {"Quarry Hill Museum", "Trustee"},
      {"Riverside Co-op", "Member"},
      {"Silverline Rail", "Safety Inspector"},
      {"Tidewater Shipping", "Harbour Pilot"},
  };
  std::vector<OrbadgeRow> rows;
  for (std::size_t i = 0; i < count; ++i) {
    // The 20 names repeat for larger counts: row 20 is Acme Corporation again, but under the new
    // id orbadge-20, so ids stay distinct.
    const Made& m = made[i % std::size(made)];
    rows.push_back(
        {"orbadge-" + std::to_string(i), m.organization, m.detail, OrbadgeRow::Passkey::ready});
  }
  return rows;
}

PopoverFixture::PopoverFixture(const HomeSnapshot& shown, Look look, bool reduceMotion,
                               QString computerName)
    : settings(settingsSide.makeModel()),
      tokens(pointerRecorder()),
      home(core.bridge, PopoverHomeModel::Source{}),
      look(look) {
  tokens.setAppearance(look.appearance);
  tokens.setReduceMotion(reduceMotion);
  home.show(shown);
  window = std::make_unique<PopoverWindow>(
      tokens, home, [this] { ++openings; }, [computerName] { return computerName; });
  window->setSettings(settings.get());
  if (!window->root()) ADD_FAILURE() << "the popover did not load";
}

PopoverFixture::~PopoverFixture() {
  // The window was given a bare pointer to the settings model, so it goes first; the model follows
  // while settingsSide, which made it, still exists.
  window.reset();
  settings.reset();
}

void PopoverFixture::open() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  // Scale 2 takes the second screen, which must have that pixel ratio for the check below to pass.
  QScreen* screen = screens.value(look.scale == 2 ? 1 : 0);
  const QRect area = screen->geometry();
  // On a 1920-wide screen at the origin, right() is 1919, so the icon starts at x = 1859, y = 2.
  window->open(QRect(area.right() - 60, area.top() + 2, 24, 24));
  if (!QTest::qWaitForWindowExposed(&view())) ADD_FAILURE() << "the popover was never shown";
  EXPECT_EQ(view().devicePixelRatio(), look.scale);
}

void PopoverFixture::mirror() {
  for (const char* property : {"LayoutMirroring.enabled", "LayoutMirroring.childrenInherit"})
    QQmlProperty(root(), QString::fromUtf8(property), qmlContext(root())).write(true);
}

QQuickItem* PopoverFixture::find(const QString& objectName) {
  return findItem(root(), objectName);
}

QPoint PopoverFixture::centreOf(const QQuickItem* item) {
  // Pending layout is finished first, because the item's size and position may be out of date
  // until then.
  polish(view());
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void PopoverFixture::click(const QQuickItem* item) {
  QTest::mouseClick(&window->view(), Qt::LeftButton, {}, centreOf(item));
}

void PopoverFixture::key(Qt::Key key) {
  QTest::keyClick(&window->view(), key);
}

}  // namespace kavori::testing
