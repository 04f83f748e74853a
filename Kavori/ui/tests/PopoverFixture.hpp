#pragma once

// A popover window over a home model that shows what a test tells it, in
// one look, for the popover's view tests and screenshots.

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "Kavori/DSTokens.hpp"
#include "Kavori/HomeSnapshot.hpp"
#include "Kavori/KavoriApplication.hpp"
#include "Kavori/PopoverHomeModel.hpp"
#include "Kavori/PopoverWindow.hpp"
#include "SettingsFixture.hpp"
#include "UITestSupport.hpp"

namespace kavori::testing {

// `count` Orbadges of made-up organizations, sorted as the model sorts them.
std::vector<OrbadgeRow> orbadges(std::size_t count);

class PopoverFixture {
 public:
  explicit PopoverFixture(const HomeSnapshot& shown, Look look = {}, bool reduceMotion = false,
                          QString computerName = QStringLiteral("Ada’s ThinkPad"));
  ~PopoverFixture();

  void show(const HomeSnapshot& shown) { home.show(shown); }
  // Opens the window on the look's screen, under an icon at its top right.
  void open();
  // Lays the popover out right to left, as for a language written so.
  void mirror();

  QQuickView& view() { return window->view(); }
  QQuickItem* root() { return window->root(); }
  QQuickItem* find(const QString& objectName);
  QImage grab() { return view().grabWindow(); }
  // Where `item`'s centre is in the window, once laid out.
  QPoint centreOf(const QQuickItem* item);

  void click(const QQuickItem* item);
  void key(Qt::Key key);

  TestCore core;
  // The settings page's, over a source of its own.
  SettingsFixture settingsSide;
  std::unique_ptr<PopoverSettingsModel> settings;
  DSTokens tokens;
  PopoverHomeModel home;
  int openings = 0;
  std::unique_ptr<PopoverWindow> window;
  Look look;
};

}  // namespace kavori::testing
