#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>

#include "SetupScene.hpp"

namespace kavori {
namespace {

using Status = SetupScreen::StartStatus;
using testing::AnimationClock;
using testing::SceneOptions;
using testing::SetupScene;

const SetupScreen idle = SetupScreen::start(Status::idle);

// Return presses the primary button of the page shown; two quick clicks on
// "Show QR Code" start one sign-in; on the phone-app help Escape goes back.
TEST(SetupView, TakesReturnEscapeAndOneClickAtATime) {
  SetupScene setup(idle);
  ASSERT_NE(setup.scene->root(), nullptr);
  setup.scene->focusByKeyboard(setup.find("link"));
  setup.scene->keyPress(Qt::Key_Return);
  setup.scene->keyRelease(Qt::Key_Return);
  setup.core.settle();
  EXPECT_EQ(setup.flow.continues, 1);
  EXPECT_FALSE(setup.find("primary")->isVisible()) << "waiting for the phone: no button";
  setup.flow.clock.advance(10);
  setup.show(idle);

  setup.click("primary");
  setup.click("primary");
  EXPECT_EQ(setup.flow.continues, 2);
  setup.flow.clock.advance(10);
  setup.show(idle);

  setup.click("link");
  EXPECT_EQ(setup.model->page(), SetupViewModel::Page::PhoneHelp);
  EXPECT_TRUE(setup.find("backToSetup")->isVisible());
  EXPECT_TRUE(setup.find("downloads")->isVisible());
  setup.scene->keyPress(Qt::Key_Escape);
  setup.scene->keyRelease(Qt::Key_Escape);
  EXPECT_EQ(setup.model->page(), SetupViewModel::Page::Start);
  EXPECT_FALSE(setup.find("backToSetup")->isVisible());
}

// A clicked link brings the next page in from the right, a clicked "Back"
// from the left; from the keyboard, or under reduce motion, the page is
// simply there.
TEST(SetupView, PlaysTheSidewaysEntranceOnlyForClicks) {
  SetupScene setup(idle);
  ASSERT_NE(setup.scene->root(), nullptr);
  QQuickItem* content = setup.find("content");
  setup.click("link");
  AnimationClock::advance(0);
  EXPECT_NEAR(content->x(), 6, 0.5);
  EXPECT_LT(content->opacity(), 0.6);
  AnimationClock::advance(90);
  EXPECT_GT(content->x(), 0);
  EXPECT_LT(content->x(), 6);
  setup.rest();
  EXPECT_EQ(content->x(), 0);
  EXPECT_EQ(content->opacity(), 1);

  setup.click("backToSetup");
  AnimationClock::advance(0);
  EXPECT_NEAR(content->x(), -6, 0.5);
  setup.rest();

  // The same link from the keyboard.
  setup.scene->focusByKeyboard(setup.find("link"));
  setup.scene->keyPress(Qt::Key_Space);
  setup.scene->keyRelease(Qt::Key_Space);
  setup.core.settle();
  AnimationClock::advance(0);
  EXPECT_EQ(setup.model->page(), SetupViewModel::Page::PhoneHelp);
  EXPECT_EQ(content->x(), 0);
  EXPECT_EQ(content->opacity(), 1);

  // "Back" on a recovery screen comes in from the left only: the idle start
  // that follows rises from nowhere.
  setup.show(SetupScreen::start(Status::tryAgain));
  setup.rest();
  setup.click("link");
  EXPECT_EQ(setup.flow.backs, 1);
  setup.show(idle);
  AnimationClock::advance(0);
  EXPECT_NEAR(content->x(), -6, 0.5);
  EXPECT_EQ(content->y(), 0);
}

TEST(SetupView, NeverMovesTheContentUnderReduceMotion) {
  SetupScene setup(idle, SceneOptions{.reduceMotion = true});
  ASSERT_NE(setup.scene->root(), nullptr);
  QQuickItem* content = setup.find("content");
  setup.click("link");
  AnimationClock::advance(0);
  EXPECT_EQ(setup.model->page(), SetupViewModel::Page::PhoneHelp);
  EXPECT_EQ(content->x(), 0);
  EXPECT_EQ(content->opacity(), 1);
  setup.show(SetupScreen::start(Status::working));
  AnimationClock::advance(0);
  EXPECT_EQ(content->y(), 0);
}

// The ready screen's box starts as the flow says; unticked by a click, it
// is what "Done" applies.
TEST(SetupView, PassesTheOpenAtLoginBoxToDone) {
  SetupScene setup(SetupScreen::ready(true));
  ASSERT_NE(setup.scene->root(), nullptr);
  QQuickItem* box = setup.find("openAtLogin");
  ASSERT_TRUE(box->isVisible());
  EXPECT_TRUE(box->property("checked").toBool());
  setup.click("openAtLogin");
  EXPECT_FALSE(box->property("checked").toBool());
  setup.click("primary");
  EXPECT_EQ(setup.flow.dones, std::vector<bool>{false});
  EXPECT_TRUE(setup.find("primarySpinner")->isVisible());
  setup.flow.clock.advance(1);
  ASSERT_TRUE(setup.core.runUntil([&] { return setup.closes == 1; }));

  SetupScene unticked(SetupScreen::ready(false));
  EXPECT_FALSE(unticked.find("openAtLogin")->property("checked").toBool());
}

// On the three recovery screens the focus of assistive technologies goes
// to the title, which reads as a heading.
TEST(SetupView, FocusesTheTitleOfARecoveryScreen) {
  for (const Status status :
       {Status::cancelled, Status::personalPasskeyRefused, Status::tryAgain}) {
    SetupScene setup(SetupScreen::start(status));
    ASSERT_NE(setup.scene->root(), nullptr);
    QQuickItem* title = setup.find("title");
    EXPECT_TRUE(title->hasActiveFocus()) << static_cast<int>(status);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Heading);
  }
  SetupScene plain(idle);
  EXPECT_FALSE(plain.find("title")->hasActiveFocus());
}

}  // namespace
}  // namespace kavori
