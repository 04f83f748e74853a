#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Kavori/SetupPage.hpp"

namespace kavori {
namespace {

using Status = SetupScreen::StartStatus;
using Reason = SetupScreen::CannotBeSetUp;

// Which page shows: the screen's own, but the phone-app help only on a
// start screen, the manual path only on the offer to turn on (once the
// settings are open the page is that of the wait), the tray help only on
// the ready screen.
TEST(SetupPage, ShowsThePageOfTheScreenAndOfTheViewsOwnPages) {
  struct Case {
    SetupScreen screen;
    bool phoneHelp, manualSetup, menuHelp;
    SetupPage page;
  };
  const std::vector<Case> cases = {
      {SetupScreen::start(Status::idle), false, false, false, SetupPage::start},
      {SetupScreen::start(Status::idle), true, false, false, SetupPage::phoneHelp},
      {SetupScreen::start(Status::tryAgain), true, false, false, SetupPage::phoneHelp},
      {SetupScreen::start(Status::working), false, true, true, SetupPage::waitingForPhone},
      {SetupScreen::start(Status::cancelled), false, false, false, SetupPage::signInInterrupted},
      {SetupScreen::start(Status::personalPasskeyRefused), false, false, false,
       SetupPage::signInOnPhone},
      {SetupScreen::start(Status::tryAgain), false, false, false, SetupPage::couldNotSignIn},
      {SetupScreen::cannotBeSetUp(Reason::cannotAttest), true, true, true, SetupPage::cannotAttest},
      {SetupScreen::cannotBeSetUp(Reason::securityLowered), false, false, false,
       SetupPage::securityLowered},
      {SetupScreen::setPassword(), true, false, false, SetupPage::setPassword},
      {SetupScreen::turnOn(), false, true, false, SetupPage::allowProvider},
      {SetupScreen::turnOnInSystemSettings(false), true, false, true, SetupPage::turnOnOffer},
      {SetupScreen::turnOnInSystemSettings(false), false, true, false, SetupPage::turnOnManually},
      {SetupScreen::turnOnInSystemSettings(true), false, false, false,
       SetupPage::waitingForApproval},
      {SetupScreen::turnOnInSystemSettings(true), false, true, false,
       SetupPage::waitingForApproval},
      {SetupScreen::ready(false), true, true, false, SetupPage::ready},
      {SetupScreen::ready(true), false, false, true, SetupPage::findInTray},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(setupPage(c.screen, c.phoneHelp, c.manualSetup, c.menuHelp), c.page);
  }
}

// The work a page holds while shown: the request to turn on on its screen,
// the wait for the switch on both states of the provider's settings page,
// and nothing anywhere else (the offer to turn on waits for the person).
TEST(SetupPage, BindsTheTurnOnAndTheWaitForTheSwitchToTheirPages) {
  for (int p = 0; p <= static_cast<int>(SetupPage::findInTray); ++p) {
    const auto page = static_cast<SetupPage>(p);
    SCOPED_TRACE(p);
    const SetupPageTask expected =
        page == SetupPage::allowProvider ? SetupPageTask::turnOn
        : page == SetupPage::turnOnManually || page == SetupPage::waitingForApproval
            ? SetupPageTask::waitForTheSwitch
            : SetupPageTask::none;
    EXPECT_EQ(setupPageTask(page), expected);
  }
}

// Every page has its title and body; a control has its label and its
// action together; the texts name this computer's places, never a Mac's.
TEST(SetupPage, GivesEveryPageItsTextsInThisComputersWords) {
  const std::vector<std::string_view> macOnly = {
      "Mac",      "System Settings", "Touch ID",        "AutoFill",
      "menu bar", "Full Security",   "System Integrity"};
  for (int p = 0; p <= static_cast<int>(SetupPage::findInTray); ++p) {
    SCOPED_TRACE(p);
    const SetupPageContent content = setupPageContent(static_cast<SetupPage>(p));
    EXPECT_FALSE(content.title.empty());
    EXPECT_FALSE(content.body.empty());
    EXPECT_EQ(content.primary.empty(), content.primaryAction == SetupAction::none);
    EXPECT_EQ(content.link.empty(), content.linkAction == SetupAction::none);
    for (const std::string_view text : {content.title, content.body, content.primary, content.link})
      for (const std::string_view place : macOnly)
        EXPECT_EQ(text.find(place), std::string_view::npos) << text;
  }
  const SetupPageContent start = setupPageContent(SetupPage::start);
  EXPECT_EQ(start.primaryAction, SetupAction::continueSetup);
  EXPECT_EQ(start.linkAction, SetupAction::openPhoneHelp);
  EXPECT_EQ(setupPageContent(SetupPage::waitingForApproval).primary, "Reopen Passkey Providers");
  EXPECT_EQ(setupPageContent(SetupPage::turnOnManually).primary, "Open Passkey Providers");
  EXPECT_EQ(setupPageContent(SetupPage::ready).primaryAction, SetupAction::done);
}

}  // namespace
}  // namespace kavori
