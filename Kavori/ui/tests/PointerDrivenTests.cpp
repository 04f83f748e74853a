#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>

#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Kavori/DSTokens.hpp"
#include "Kavori/KavoriApplication.hpp"

namespace kavori {
namespace {

const PointerDrivenRecorder& recorder() {
  return qobject_cast<KavoriApplication*>(QCoreApplication::instance())->pointerDriven();
}

// A window that notes, for every event it handles, what the pointer test
// says while it does; for the events of `nestOn` it first hands an event of
// its own to `nested` and notes what the test says there.
class Probe : public QWindow {
 public:
  struct Reading {
    QEvent::Type type;
    bool pointerDriven;
    bool operator==(const Reading&) const = default;
    friend void PrintTo(const Reading& reading, std::ostream* out) {
      *out << "event " << reading.type << (reading.pointerDriven ? ": pointer" : ": no pointer");
    }
  };

  explicit Probe(const DSTokens& tokens) : tokens_(tokens) {}

  std::vector<Reading> readings;
  std::vector<bool> nestedReadings;
  QEvent::Type nestOn = QEvent::None;

  bool event(QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::User) {
      nestedReadings.push_back(tokens_.isPointerDriven());
      return true;
    }
    if (isInput(type)) readings.push_back({type, tokens_.isPointerDriven()});
    if (type == nestOn) {
      QEvent own(QEvent::User);
      QCoreApplication::sendEvent(this, &own);
    }
    return QWindow::event(event);
  }

 private:
  static bool isInput(QEvent::Type type) {
    switch (type) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return true;
      default:
        return false;
    }
  }
  const DSTokens& tokens_;
};

struct ShownProbe {
  DSTokens tokens{recorder()};
  Probe window{tokens};
  ShownProbe() {
    window.resize(100, 100);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
};

// Which input events a click-driven change may animate after, as the
// window system delivers them.
TEST(PointerDriven, HoldsForLeftPressReleaseAndDragOnly) {
  struct Case {
    const char* name;
    std::function<void(QWindow*)> input;
    std::vector<Probe::Reading> readings;
  };
  const QPoint at(50, 50);
  const QPoint elsewhere(60, 55);
  using R = Probe::Reading;
  const std::vector<Case> cases = {
      {"a left click",
       [&](QWindow* w) { QTest::mouseClick(w, Qt::LeftButton, {}, at); },
       {R{QEvent::MouseButtonPress, true}, R{QEvent::MouseButtonRelease, true}}},
      {"a left drag",
       [&](QWindow* w) {
         QTest::mousePress(w, Qt::LeftButton, {}, at);
         QTest::mouseMove(w, elsewhere);
         QTest::mouseRelease(w, Qt::LeftButton, {}, elsewhere);
       },
       {R{QEvent::MouseButtonPress, true}, R{QEvent::MouseMove, true},
        R{QEvent::MouseButtonRelease, true}}},
      {"a move with no button held",
       [&](QWindow* w) { QTest::mouseMove(w, elsewhere); },
       {R{QEvent::MouseMove, false}}},
      {"a right click",
       [&](QWindow* w) { QTest::mouseClick(w, Qt::RightButton, {}, at); },
       {R{QEvent::MouseButtonPress, false}, R{QEvent::MouseButtonRelease, false}}},
      {"a middle click",
       [&](QWindow* w) { QTest::mouseClick(w, Qt::MiddleButton, {}, at); },
       {R{QEvent::MouseButtonPress, false}, R{QEvent::MouseButtonRelease, false}}},
      {"Space",
       [](QWindow* w) { QTest::keyClick(w, Qt::Key_Space); },
       {R{QEvent::KeyPress, false}, R{QEvent::KeyRelease, false}}},
      {"Return",
       [](QWindow* w) { QTest::keyClick(w, Qt::Key_Return); },
       {R{QEvent::KeyPress, false}, R{QEvent::KeyRelease, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShownProbe probe;
    // Every case starts with the pointer at rest over the window.
    QTest::mouseMove(&probe.window, at);
    probe.window.readings.clear();
    c.input(&probe.window);
    EXPECT_EQ(probe.window.readings, c.readings);
    EXPECT_FALSE(probe.tokens.isPointerDriven()) << "after the events";
  }
}

TEST(PointerDriven, ClassifiesEvents) {
  const QPointF at(5, 5);
  const auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
    return QMouseEvent(type, at, at, button, held, Qt::NoModifier);
  };
  EXPECT_TRUE(
      isLeftPointerEvent(mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton)));
  EXPECT_FALSE(
      isLeftPointerEvent(mouse(QEvent::MouseButtonDblClick, Qt::RightButton, Qt::RightButton)));
  EXPECT_TRUE(
      isLeftPointerEvent(mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton | Qt::RightButton)));
  EXPECT_FALSE(isLeftPointerEvent(mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton)));
  // A left release while the right button stays held is still the left's.
  EXPECT_TRUE(
      isLeftPointerEvent(mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::RightButton)));
  const QWheelEvent scroll(at, at, QPoint(), QPoint(0, 120), Qt::LeftButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
  EXPECT_FALSE(isLeftPointerEvent(scroll));
  EXPECT_FALSE(isLeftPointerEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier)));
  EXPECT_FALSE(isLeftPointerEvent(QEvent(QEvent::Timer)));
}

// What the application sends itself while it handles a press belongs to
// the press; what it sends outside any event from the window system is no
// pointer's, whatever event it is.
TEST(PointerDriven, FollowsTheEventFromTheWindowSystem) {
  {
    ShownProbe probe;
    probe.window.nestOn = QEvent::MouseButtonPress;
    QTest::mouseClick(&probe.window, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(probe.window.nestedReadings, std::vector<bool>{true});
  }
  {
    ShownProbe probe;
    probe.window.nestOn = QEvent::KeyPress;
    QTest::keyClick(&probe.window, Qt::Key_Space);
    EXPECT_EQ(probe.window.nestedReadings, std::vector<bool>{false});
  }
  {
    ShownProbe probe;
    QMouseEvent madeUp(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&probe.window, &madeUp);
    EXPECT_EQ(probe.window.readings,
              (std::vector<Probe::Reading>{{QEvent::MouseButtonPress, false}}));
  }
  EXPECT_FALSE(recorder().isPointerDriven());
}

// An object on a thread of Qt's that, for its one event, says it has begun
// and then waits to be let go: its dispatch spans whatever the GUI thread
// does meanwhile.
class HeldOnItsThread : public QObject {
 public:
  std::promise<void> begun;
  std::shared_future<void> letGo;

  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    begun.set_value();
    letGo.wait();
    return true;
  }
};

// A window that, during its press, lets the other thread's dispatch end and
// then reads the pointer test.
class PressThatEndsTheOther : public QWindow {
 public:
  PressThatEndsTheOther(const DSTokens& tokens, std::function<void()> endTheOther)
      : tokens_(tokens), endTheOther_(std::move(endTheOther)) {}

  std::vector<bool> readings;

  void mousePressEvent(QMouseEvent* event) override {
    endTheOther_();
    readings.push_back(tokens_.isPointerDriven());
    QWindow::mousePressEvent(event);
  }

 private:
  const DSTokens& tokens_;
  std::function<void()> endTheOther_;
};

// Qt's own threads dispatch through the application too; one whose event
// began before a click and ends during it leaves the click's reading alone.
TEST(PointerDriven, IsTheGuiThreadsAlone) {
  DSTokens tokens{recorder()};
  std::promise<void> letGo;
  QThread other;
  HeldOnItsThread held;
  held.letGo = letGo.get_future().share();
  std::future<void> begun = held.begun.get_future();
  held.moveToThread(&other);
  other.start();
  bool ended = false;
  const auto endTheOther = [&] {
    if (std::exchange(ended, true)) return;
    letGo.set_value();
    other.quit();
    other.wait();
  };
  QCoreApplication::postEvent(&held, new QEvent(QEvent::User));
  begun.wait();

  {
    PressThatEndsTheOther window(tokens, endTheOther);
    window.resize(100, 100);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(window.readings, std::vector<bool>{true});
  }
  endTheOther();
  EXPECT_FALSE(recorder().isPointerDriven());
}

}  // namespace
}  // namespace kavori
