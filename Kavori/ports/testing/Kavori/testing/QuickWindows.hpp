#pragma once

// Header-only: for the tests of the app's Qt Quick windows. The windows are
// made on the offscreen platform with Qt Quick's software renderer, driven
// through clicks and keys on the test's own thread, with the core executor
// run on that thread too, and each screen is saved as a picture.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <asio/io_context.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/CoreBridge.hpp"

namespace kavori::testing {

// The one application of the test program, made before the first test.
class QuickApplication final : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // The desktop's style, whatever the machine's settings say.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
    light_ = QGuiApplication::palette();
  }
  void TearDown() override { app_.reset(); }

  // The desktop's light or dark colours, for the windows that show now (as a
  // change of the desktop's theme reaches them; a window made later takes
  // the platform's theme, which the offscreen platform keeps light).
  static void useDarkPalette(bool dark) {
    QGuiApplication::setPalette(dark ? darkPalette() : light_);
    // The controls' theme takes the change from a posted event.
    QCoreApplication::processEvents();
  }

 private:
  static QPalette darkPalette() {
    struct Colour {
      QPalette::ColorRole role;
      QRgb rgb;
    };
    static const Colour colours[] = {
        {QPalette::Window, 0x2b2b2b},
        {QPalette::WindowText, 0xeeeeee},
        {QPalette::Base, 0x1e1e1e},
        {QPalette::AlternateBase, 0x333333},
        {QPalette::Text, 0xeeeeee},
        {QPalette::Button, 0x3a3a3a},
        {QPalette::ButtonText, 0xeeeeee},
        {QPalette::Highlight, 0x3584e4},
        {QPalette::HighlightedText, 0xffffff},
        {QPalette::Light, 0x4a4a4a},
        {QPalette::Midlight, 0x404040},
        {QPalette::Mid, 0x303030},
        {QPalette::Dark, 0x202020},
        {QPalette::Shadow, 0x101010},
        {QPalette::PlaceholderText, 0x999999},
    };
    QPalette palette;
    for (const Colour& colour : colours) palette.setColor(colour.role, QColor(colour.rgb));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      palette.setColor(QPalette::Disabled, role, QColor(0x808080));
    }
    return palette;
  }

  std::unique_ptr<QGuiApplication> app_;
  static inline QPalette light_;
};

// The bridge between the core executor `io` (run on the test's thread too)
// and Qt's event loop, as the app's composition makes it.
inline CoreBridge bridgeTo(asio::io_context& io) {
  return CoreBridge(io.get_executor(), [](UniqueFunction<void()> job) {
    auto shared = std::make_shared<UniqueFunction<void()>>(std::move(job));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [shared] { (*shared)(); }, Qt::QueuedConnection);
  });
}

// Runs Qt's events and the core executor's handlers on this thread until
// `done` holds. Real time bounds the wait only so that a broken test fails
// instead of hanging.
inline bool runUntil(asio::io_context& io, const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    io.restart();
    io.poll();
  }
  return true;
}

// The item called `objectName` in `window`, or null.
inline QQuickItem* item(QQuickWindow* window, const char* objectName) {
  return window ? window->findChild<QQuickItem*>(objectName) : nullptr;
}

// A click in the middle of the item, as the person makes it.
inline void click(QQuickWindow* window, const char* objectName) {
  QQuickItem* target = item(window, objectName);
  ASSERT_NE(target, nullptr) << objectName;
  const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Saves the window as "<folder>/<name>.png" once it has been drawn and what
// moves in it has come to rest (two pictures a few frames apart alike; half
// a second at the most, as a busy indicator never rests).
inline void saveScreen(QQuickWindow* window, const std::filesystem::path& folder,
                       const std::string& name) {
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  QImage image = window->grabWindow();
  for (int frames = 0; frames < 10; ++frames) {
    QTest::qWait(50);
    QImage next = window->grabWindow();
    const bool still = next == image;
    image = std::move(next);
    if (still) break;
  }
  ASSERT_FALSE(image.isNull()) << name;
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(image.save(QString::fromStdString((folder / (name + ".png")).string()))) << name;
}

}  // namespace kavori::testing
