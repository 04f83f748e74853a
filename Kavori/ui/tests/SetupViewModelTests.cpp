#include <gtest/gtest.h>

#include <memory>

#include "FakeSetupFlow.hpp"
#include "Kavori/SetupViewModel.hpp"
#include "UITestSupport.hpp"

namespace kavori {
namespace {

using Status = SetupScreen::StartStatus;

// The model over a fake flow, the core on this thread.
struct ModelOverAFlow {
  ModelOverAFlow() {
    model = std::make_unique<SetupViewModel>(
        core.bridge, flow.flow(), [this] { ++passwordSettingsOpened; }, [this] { ++closes; });
  }
  ~ModelOverAFlow() {
    model.reset();
    core.settle();
    flow.finish();
    core.settle();
  }

  // Shows `screen` and waits until the model has it.
  void show(const SetupScreen& screen) {
    flow.screen.set(screen);
    ASSERT_TRUE(core.runUntil([&] { return model->screen() == screen; }));
    core.settle();
  }
  void advance(TimeInterval seconds) {
    flow.clock.advance(seconds);
    core.settle();
  }

  testing::TestCore core;
  testing::FakeSetupFlow flow{core.io};
  int passwordSettingsOpened = 0;
  int closes = 0;
  std::unique_ptr<SetupViewModel> model;
};

// Two quick presses of "Show QR Code" start one sign-in; the view stays
// disabled, its links too, until it has returned.
TEST(SetupViewModel, RunsOnePrimaryActionAtATime) {
  ModelOverAFlow setup;
  setup.show(SetupScreen::start(Status::idle));
  setup.model->primary(true);
  setup.model->primary(true);
  setup.core.settle();
  EXPECT_EQ(setup.flow.continues, 1);
  EXPECT_TRUE(setup.model->performingAction());
  EXPECT_EQ(setup.model->page(), SetupViewModel::Page::WaitingForPhone);

  setup.flow.screen.set(SetupScreen::start(Status::cancelled));
  setup.core.settle();
  setup.model->link(true);
  setup.model->primary(true);
  setup.core.settle();
  EXPECT_EQ(setup.flow.backs, 0);
  EXPECT_EQ(setup.flow.continues, 1);
  EXPECT_TRUE(setup.model->performingAction());

  setup.advance(10);
  ASSERT_TRUE(setup.core.runUntil([&] { return !setup.model->performingAction(); }));
  EXPECT_EQ(setup.flow.continuesEnded, 1);
  setup.model->primary(false);
  setup.core.settle();
  EXPECT_EQ(setup.flow.continues, 2);
}

// The wait for the switch runs while the provider's settings page is shown:
// it starts with the manual path, goes on through the opening of the
// settings (the page's other state, and "Reopen"), and is cancelled when the
// page goes away, after which the switch is read no more.
TEST(SetupViewModel, WaitsForTheSwitchOnlyWhileItsPageIsShown) {
  ModelOverAFlow setup;
  setup.show(SetupScreen::turnOnInSystemSettings(false));
  setup.advance(3);
  EXPECT_EQ(setup.flow.waits, 0);

  setup.model->link(false);
  setup.core.settle();
  EXPECT_EQ(setup.model->page(), SetupViewModel::Page::TurnOnManually);
  EXPECT_EQ(setup.flow.waits, 1);
  setup.advance(3);
  EXPECT_EQ(setup.flow.switchReads, 3);

  setup.model->preview();
  ASSERT_TRUE(setup.core.runUntil(
      [&] { return setup.model->page() == SetupViewModel::Page::WaitingForApproval; }));
  setup.model->primary(true);
  setup.core.settle();
  EXPECT_EQ(setup.flow.settingsOpened, 2);
  setup.show(SetupScreen::turnOnInSystemSettings(false));
  EXPECT_EQ(setup.model->page(), SetupViewModel::Page::TurnOnManually);
  setup.advance(2);
  EXPECT_EQ(setup.flow.waits, 1);
  EXPECT_EQ(setup.flow.waitsCancelled, 0);
  EXPECT_EQ(setup.flow.switchReads, 5);

  setup.show(SetupScreen::start(Status::tryAgain));
  EXPECT_EQ(setup.flow.waitsCancelled, 1);
  setup.advance(10);
  EXPECT_EQ(setup.flow.switchReads, 5);
}

// The request to turn on is the turn-on screen's: made when it is shown,
// cancelled when it goes; the window going cancels the wait for the switch.
TEST(SetupViewModel, CancelsThePagesWorkWhenItsPageOrTheViewGoes) {
  ModelOverAFlow setup;
  setup.show(SetupScreen::turnOn());
  EXPECT_EQ(setup.flow.turnOns, 1);
  setup.show(SetupScreen::turnOnInSystemSettings(true));
  EXPECT_EQ(setup.flow.turnOnsCancelled, 1);
  EXPECT_EQ(setup.flow.waits, 1);

  setup.model.reset();
  setup.core.settle();
  EXPECT_EQ(setup.flow.waitsCancelled, 1);
  EXPECT_EQ(setup.flow.turnOns, 1);
}

// "Done" applies the checkbox as it is then, and the window closes only
// once the choice has been applied.
TEST(SetupViewModel, AppliesTheOpenAtLoginChoiceAndThenCloses) {
  ModelOverAFlow setup;
  setup.show(SetupScreen::ready(true));
  EXPECT_TRUE(setup.model->openAtLogin());
  setup.model->setOpenAtLogin(false);
  setup.model->primary(true);
  setup.core.settle();
  EXPECT_EQ(setup.flow.dones, std::vector<bool>{false});
  EXPECT_EQ(setup.closes, 0);
  setup.advance(1);
  ASSERT_TRUE(setup.core.runUntil([&] { return setup.closes == 1; }));
  EXPECT_EQ(setup.flow.donesEnded, 1);
}

// The controls that end at once: "Back" asks the flow for its start,
// "Close" and "Finish Later" close, the password page opens the desktop's
// users settings.
TEST(SetupViewModel, HandsTheImmediateControlsToTheirEnds) {
  ModelOverAFlow setup;
  setup.show(SetupScreen::start(Status::tryAgain));
  setup.model->link(true);
  setup.core.settle();
  EXPECT_EQ(setup.flow.backs, 1);

  setup.show(SetupScreen::setPassword());
  setup.model->primary(true);
  EXPECT_EQ(setup.passwordSettingsOpened, 1);
  EXPECT_FALSE(setup.model->performingAction());

  setup.show(SetupScreen::cannotBeSetUp(SetupScreen::CannotBeSetUp::cannotAttest));
  setup.model->primary(false);
  EXPECT_EQ(setup.closes, 1);

  setup.show(SetupScreen::turnOnInSystemSettings(true));
  setup.model->link(true);
  EXPECT_EQ(setup.closes, 2);
}

// The mark's badge follows the screen with its animation, and opening the
// tray help takes the check mark away without one.
TEST(SetupViewModel, GivesTheBadgeAndHowItMoves) {
  ModelOverAFlow setup;
  setup.show(SetupScreen::start(Status::working));
  EXPECT_EQ(setup.model->badgeText(), QStringLiteral("\u2022\u2022\u2022"));
  EXPECT_EQ(setup.model->badgeAnimation(), SetupViewModel::MarkAnimation::None)
      << "the first screen's badge is simply there";
  setup.show(SetupScreen::ready(false));
  EXPECT_EQ(setup.model->badgeText(), QStringLiteral("\u2713"));
  EXPECT_EQ(setup.model->badgeAnimation(), SetupViewModel::MarkAnimation::MarkSpring);
  setup.model->link(false);
  EXPECT_EQ(setup.model->page(), SetupViewModel::Page::FindInTray);
  EXPECT_EQ(setup.model->badgeText(), QString());
  EXPECT_EQ(setup.model->badgeAnimation(), SetupViewModel::MarkAnimation::None);

  setup.model->setReduceMotion(true);
  setup.show(SetupScreen::start(Status::tryAgain));
  EXPECT_EQ(setup.model->badgeText(), QStringLiteral("!"));
  EXPECT_EQ(setup.model->badgeAnimation(), SetupViewModel::MarkAnimation::None);
}

}  // namespace
}  // namespace kavori
