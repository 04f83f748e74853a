#pragma once

// What the views' tests share: animations on virtual time, a QML scene on
// the offscreen screen of either scale in either appearance, pointer and key
// input through the window system's path, and screenshots under the build
// folder.

#include <QAnimationDriver>
#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QVariantAnimation>
#include <QVariantMap>

#include <asio/io_context.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "Kavori/Appearance.hpp"
#include "Kavori/DSTokens.hpp"
#include "platform/CoreBridge.hpp"

namespace kavori::testing {

// Every Qt Quick animation of the test process runs on this clock, which
// moves only when a test advances it, so that a 60 ms animation is halfway
// after advance(30) however loaded the machine is.
class AnimationClock : public QAnimationDriver {
 public:
  // One, made by the test program after the application and gone before it.
  AnimationClock();
  ~AnimationClock() override;

  // Starts the animations that are due, then moves time on by `milliseconds`.
  static void advance(int milliseconds);

  qint64 elapsed() const override { return now_ - startedAt_; }

 protected:
  void start() override;

 private:
  qint64 now_ = 0;
  qint64 startedAt_ = 0;
  // Kept running, so that the clock never stops and no start of the
  // animation system reads the wall clock.
  QVariantAnimation keepAlive_;
};

// One way a screen is drawn.
struct Look {
  Appearance appearance = Appearance::light;
  int scale = 1;
};

// Light and dark, at scale 1 and 2.
inline constexpr std::array<Look, 4> everyLook = {
    {{Appearance::light, 1}, {Appearance::dark, 1}, {Appearance::light, 2}, {Appearance::dark, 2}}};

struct SceneOptions {
  Appearance appearance = Appearance::light;
  int scale = 1;
  bool reduceMotion = false;
  // The root's required properties (a view's model).
  QVariantMap properties;
};

// A QML component shown in a window of its own. The source imports what it
// uses (QtQuick, Kavori.UI); the window takes the root item's size.
class QmlScene {
 public:
  explicit QmlScene(const QString& source, SceneOptions options = SceneOptions());
  QmlScene(const QString& source, Look look, QVariantMap properties = {})
      : QmlScene(source, SceneOptions{look.appearance, look.scale, false, std::move(properties)}) {}
  ~QmlScene();
  QmlScene(const QmlScene&) = delete;
  QmlScene& operator=(const QmlScene&) = delete;

  // Null when the source did not load (the errors are reported as a test
  // failure).
  QQuickItem* root() const { return root_; }
  // The item of that name in the scene's visual tree (delegates too).
  QQuickItem* find(const QString& objectName) const;
  DSTokens& tokens() { return *tokens_; }
  QQuickView& view() { return *view_; }

  // Lays the scene out as the next frame would (the window takes the root's
  // new size); the pointer and the pictures see the scene so.
  void polish();
  // The window as drawn now, at its scale.
  QImage grab();
  // Where `item`'s centre is in the window, once laid out.
  QPoint centreOf(const QQuickItem* item);

  // The pointer over, pressing and releasing the left button on, and away
  // from an item; keys to the item with the keyboard focus.
  void hover(const QQuickItem* item);
  void press(const QQuickItem* item);
  void release(const QQuickItem* item);
  void moveAway();
  void focusByKeyboard(QQuickItem* item);
  void keyPress(Qt::Key key);
  void keyRelease(Qt::Key key);

 private:
  std::unique_ptr<DSTokens> tokens_;
  std::unique_ptr<QQuickView> view_;
  QQuickItem* root_ = nullptr;
};

// The item of that name under `item` in the visual tree, `item` included.
QQuickItem* findItem(QQuickItem* item, const QString& objectName);

// Lays `window` out as its next frame would (it takes its root's new size);
// the pointer and the pictures then see it so.
void polish(QQuickWindow& window);

// The app's core executor on the test's own thread, with the bridge the
// views' models use: the core's jobs and Qt's events run together, in turn.
class TestCore {
 public:
  TestCore();

  asio::io_context io;
  const CoreBridge bridge;

  // Runs both until `done`; the bound of real time only turns a broken test
  // into a failure.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Runs both until neither has anything left to do now.
  void settle();
};

// The pointer test of the tests' application.
const PointerDrivenRecorder& pointerRecorder();

// Saves `image` as <build>/screenshots/<suite>/<name>-<light|dark>@<scale>x.png
// and gives the path.
QString saveScreenshot(const QImage& image, const QString& suite, const QString& name, Look look);

}  // namespace kavori::testing
