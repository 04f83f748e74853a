#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SettingsFixture.hpp"

namespace kavori {
namespace {

using testing::AnimationClock;
using testing::QmlScene;

// A session held, detailed diagnostics off.
SettingsSnapshot signedIn() {
  SettingsSnapshot snapshot;
  snapshot.session = SessionRead::Case::held;
  snapshot.linkedPerson = ProfessionalPasskeys::Name{"Ann Lee", "AL"};
  snapshot.detailedDiagnostics = DetailedDiagnosticsSwitch::turnedOff();
  return snapshot;
}

SettingsSnapshot diagnosing(Date now) {
  SettingsSnapshot snapshot = signedIn();
  snapshot.detailedDiagnostics = DetailedDiagnosticsSwitch::turnedOn(
      DetailedDiagnosticsSwitch::EndsOn::tomorrow, now.addingTimeInterval(86400), "K7QM-3XWP");
  return snapshot;
}

// The page over a model of what `snapshot` says, in a window of its own.
struct ShownPage : testing::SettingsFixture {
  explicit ShownPage(
      std::function<SettingsSnapshot(Date now)> snapshot = [](Date) { return signedIn(); },
      testing::SceneOptions options = {}) {
    source->show(snapshot(clock.now()));
    model = makeModel();
    core.settle();
    options.properties = {{QStringLiteral("model"), QVariant::fromValue(model.get())}};
    scene = std::make_unique<QmlScene>(QStringLiteral("import Kavori.UI.Tests\nSettingsScene {}"),
                                       options);
    page = scene->find(QStringLiteral("settings"));
  }
  ~ShownPage() {
    scene.reset();
    model.reset();
  }

  void click(const QString& name) {
    QQuickItem* item = scene->find(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    ASSERT_TRUE(item->isVisible()) << name.toStdString();
    scene->hover(item);
    scene->press(item);
    scene->release(item);
    core.settle();
  }
  double opacityOf(const QString& name) const { return scene->find(name)->opacity(); }

  std::unique_ptr<PopoverSettingsModel> model;
  std::unique_ptr<QmlScene> scene;
  QQuickItem* page = nullptr;
};

// The confirmed sign-out goes back to the home page only once signing out
// has returned; until then the page stays as it is.
TEST(PopoverSettingsView, GoesBackOnlyAfterSigningOutReturns) {
  ShownPage shown;
  ASSERT_NE(shown.page, nullptr);
  QSignalSpy back(shown.page, SIGNAL(back()));
  shown.source->signingOut.hold = true;
  shown.click(QStringLiteral("signOut"));
  AnimationClock::advance(500);
  shown.click(QStringLiteral("confirmSignOut"));
  ASSERT_TRUE(shown.core.runUntil([&] { return shown.source->signingOut.waiting() == 1; }));
  shown.core.settle();
  EXPECT_EQ(back.count(), 0);
  EXPECT_EQ(shown.opacityOf(QStringLiteral("confirmation")), 1);

  shown.source->signingOut.releaseAll();
  ASSERT_TRUE(shown.core.runUntil([&] { return back.count() == 1; }));
}

// A click opens the confirmation with the reveal (0.2 s); the keyboard, or
// a click under reduce motion, opens it at once. "Sign out" makes way for
// it either way.
TEST(PopoverSettingsView, TheConfirmationRevealsOnlyAfterAClick) {
  {
    ShownPage shown;
    shown.click(QStringLiteral("signOut"));
    AnimationClock::advance(100);
    const double halfway = shown.opacityOf(QStringLiteral("confirmation"));
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 1);
    EXPECT_FALSE(shown.scene->find(QStringLiteral("signOut"))->isVisible());
    AnimationClock::advance(150);
    EXPECT_EQ(shown.opacityOf(QStringLiteral("confirmation")), 1);

    // Cancel from the keyboard closes it at once.
    shown.scene->focusByKeyboard(shown.scene->find(QStringLiteral("cancelSignOut")));
    shown.scene->keyPress(Qt::Key_Space);
    shown.scene->keyRelease(Qt::Key_Space);
    AnimationClock::advance(0);
    EXPECT_EQ(shown.opacityOf(QStringLiteral("confirmation")), 0);
    EXPECT_TRUE(shown.scene->find(QStringLiteral("signOut"))->isVisible());
  }
  {
    ShownPage shown;
    shown.scene->focusByKeyboard(shown.scene->find(QStringLiteral("signOut")));
    shown.scene->keyPress(Qt::Key_Space);
    shown.scene->keyRelease(Qt::Key_Space);
    AnimationClock::advance(0);
    EXPECT_EQ(shown.opacityOf(QStringLiteral("confirmation")), 1);
  }
  {
    ShownPage shown([](Date) { return signedIn(); },
                    testing::SceneOptions{Appearance::light, 1, true, {}});
    shown.click(QStringLiteral("signOut"));
    AnimationClock::advance(0);
    EXPECT_EQ(shown.opacityOf(QStringLiteral("confirmation")), 1);
  }
}

// The switches ask the model and move only when it says so; the ends line
// follows a pointer's flip with the reveal.
TEST(PopoverSettingsView, SwitchesMoveOnlyWithTheModel) {
  ShownPage shown;
  shown.click(QStringLiteral("openAtLogin"));
  shown.click(QStringLiteral("detailedDiagnostics"));
  EXPECT_EQ(shown.source->openAtLogin, std::vector<bool>{true});
  EXPECT_EQ(shown.source->detailedDiagnostics, std::vector<bool>{true});
  EXPECT_FALSE(shown.scene->find(QStringLiteral("openAtLogin"))->property("checked").toBool());
  EXPECT_EQ(shown.opacityOf(QStringLiteral("endsLine")), 0);

  shown.show(diagnosing(shown.clock.now()));
  EXPECT_TRUE(
      shown.scene->find(QStringLiteral("detailedDiagnostics"))->property("checked").toBool());
  AnimationClock::advance(100);
  EXPECT_GT(shown.opacityOf(QStringLiteral("endsLine")), 0);
  EXPECT_LT(shown.opacityOf(QStringLiteral("endsLine")), 1);
  AnimationClock::advance(150);
  EXPECT_EQ(shown.opacityOf(QStringLiteral("endsLine")), 1);

  // Flipped back from the keyboard: the line goes at once.
  shown.scene->focusByKeyboard(shown.scene->find(QStringLiteral("detailedDiagnostics")));
  shown.scene->keyPress(Qt::Key_Space);
  shown.scene->keyRelease(Qt::Key_Space);
  shown.core.settle();
  EXPECT_EQ(shown.source->detailedDiagnostics, (std::vector<bool>{true, false}));
  SettingsSnapshot off = diagnosing(shown.clock.now());
  off.detailedDiagnostics = DetailedDiagnosticsSwitch::turnedOff();
  shown.show(off);
  AnimationClock::advance(0);
  EXPECT_EQ(shown.opacityOf(QStringLiteral("endsLine")), 0);
}

// The check mark comes with a short fade after a click and at once from the
// keyboard, is announced either way, and goes at once 2 s after the copy.
TEST(PopoverSettingsView, TheCheckMarkFadesInOnlyAfterAClick) {
  ShownPage shown(diagnosing);
  const auto mark = [&] { return shown.opacityOf(QStringLiteral("checkGlyph")); };
  EXPECT_EQ(mark(), 0);
  shown.click(QStringLiteral("copyReference"));
  AnimationClock::advance(60);
  EXPECT_GT(mark(), 0);
  EXPECT_LT(mark(), 1);
  AnimationClock::advance(100);
  EXPECT_EQ(mark(), 1);
  EXPECT_EQ(shown.pasteboard.held, "K7QM-3XWP");

  shown.clock.advance(2);
  shown.core.settle();
  AnimationClock::advance(0);
  EXPECT_EQ(mark(), 0);
  EXPECT_EQ(shown.opacityOf(QStringLiteral("copyGlyph")), 1);

  shown.scene->focusByKeyboard(shown.scene->find(QStringLiteral("copyReference")));
  shown.scene->keyPress(Qt::Key_Space);
  shown.scene->keyRelease(Qt::Key_Space);
  AnimationClock::advance(0);
  EXPECT_EQ(mark(), 1);
  EXPECT_EQ(shown.announcer.announced, (std::vector<std::string>{"Copied", "Copied"}));
}

// The person's name comes from the server and the computer's from its
// owner: each is shown as written, and markup in it is no markup.
TEST(PopoverSettingsView, NamesAreShownAsWritten) {
  const auto named = [](std::string name) {
    return [name](Date) {
      SettingsSnapshot snapshot = signedIn();
      snapshot.linkedPerson = ProfessionalPasskeys::Name{name, "AL"};
      return snapshot;
    };
  };
  ShownPage plain(named("Ann Lee"));
  ShownPage marked(named("<b>Ann</b> <i>Lee</i>"));
  const QQuickItem* shown = marked.scene->find(QStringLiteral("personName"));
  EXPECT_EQ(shown->property("text").toString(), QStringLiteral("<b>Ann</b> <i>Lee</i>"));
  EXPECT_GT(shown->implicitWidth(),
            plain.scene->find(QStringLiteral("personName"))->implicitWidth() + 20);
}

TEST(PopoverSettingsView, CtrlQQuits) {
  ShownPage shown;
  shown.scene->focusByKeyboard(shown.scene->find(QStringLiteral("back")));
  QTest::keyClick(&shown.scene->view(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(shown.quits, 1);
}

}  // namespace
}  // namespace kavori
