#include "Kavori/PopoverSettingsModel.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

#include "SettingsFixture.hpp"

namespace kavori {
namespace {

using EndsOn = DetailedDiagnosticsSwitch::EndsOn;

class PopoverSettingsModelTest : public ::testing::Test, public testing::SettingsFixture {
 protected:
  SettingsSnapshot diagnosticsOn(std::string reference = "ABCD-EF23") {
    SettingsSnapshot snapshot;
    snapshot.session = SessionRead::Case::held;
    snapshot.detailedDiagnostics = DetailedDiagnosticsSwitch::turnedOn(
        EndsOn::tomorrow, clock.now().addingTimeInterval(86400), std::move(reference));
    return snapshot;
  }
  SettingsSnapshot diagnosticsOff() {
    SettingsSnapshot snapshot = diagnosticsOn();
    snapshot.detailedDiagnostics = DetailedDiagnosticsSwitch::turnedOff();
    return snapshot;
  }
  SettingsSnapshot withLine(std::optional<UpdateLine> line) {
    SettingsSnapshot snapshot;
    snapshot.updateLine = line;
    return snapshot;
  }
};

// "Sign out" hands back to the page only once signing out has returned.
TEST_F(PopoverSettingsModelTest, SignedOutComesOnlyAfterSigningOutReturns) {
  auto model = makeModel();
  QSignalSpy signedOut(model.get(), &PopoverSettingsModel::signedOut);
  source->signingOut.hold = true;
  model->signOut();
  ASSERT_TRUE(core.runUntil([&] { return source->signingOut.waiting() == 1; }));
  core.settle();
  EXPECT_EQ(signedOut.count(), 0);

  source->signingOut.releaseAll();
  ASSERT_TRUE(core.runUntil([&] { return signedOut.count() == 1; }));
  EXPECT_EQ(source->signOutsDone, 1);
}

TEST_F(PopoverSettingsModelTest, CopyingPutsTheCodeOnTheClipboardAndMarksItForTwoSeconds) {
  auto model = makeModel();
  model->pageShown();
  show(diagnosticsOn());
  ASSERT_TRUE(model->diagnosticsOn());

  model->copyReference();
  EXPECT_EQ(pasteboard.held, "ABCD-EF23");
  EXPECT_TRUE(model->referenceCopied());
  EXPECT_EQ(announcer.announced, std::vector<std::string>{"Copied"});

  // A second copy 1.5 s later keeps the mark until 2 s after it.
  clock.advance(1.5);
  core.settle();
  model->copyReference();
  clock.advance(1.9);
  core.settle();
  EXPECT_TRUE(model->referenceCopied());
  clock.advance(0.1);
  core.settle();
  EXPECT_FALSE(model->referenceCopied());
  EXPECT_EQ(announcer.announced, (std::vector<std::string>{"Copied", "Copied"}));
}

TEST_F(PopoverSettingsModelTest, ARefusedCopyShowsNoMarkAndSaysNothing) {
  auto model = makeModel();
  model->pageShown();
  show(diagnosticsOn());
  pasteboard.refuses = true;
  model->copyReference();
  EXPECT_FALSE(model->referenceCopied());
  EXPECT_TRUE(announcer.announced.empty());
  EXPECT_EQ(clock.sleeperCount(), 0u);
}

// Turning off takes the ends line away with its mark; turned on again, the
// copy glyph is back, and the old copy's time ends nothing.
TEST_F(PopoverSettingsModelTest, TurningOffClearsTheMark) {
  auto model = makeModel();
  model->pageShown();
  show(diagnosticsOn());
  model->copyReference();
  ASSERT_TRUE(model->referenceCopied());

  show(diagnosticsOff());
  EXPECT_FALSE(model->referenceCopied());
  show(diagnosticsOn());
  EXPECT_FALSE(model->referenceCopied());

  clock.advance(1);
  core.settle();
  model->copyReference();
  clock.advance(1.5);
  core.settle();
  EXPECT_TRUE(model->referenceCopied());
}

TEST_F(PopoverSettingsModelTest, ThePageGoingTakesTheMarkAway) {
  auto model = makeModel();
  model->pageShown();
  show(diagnosticsOn());
  model->copyReference();
  model->pageHidden();
  model->pageShown();
  EXPECT_FALSE(model->referenceCopied());
}

TEST_F(PopoverSettingsModelTest, OnlyACheckEndingUpToDateIsAnnouncedAndOnlyWhileShown) {
  auto model = makeModel();
  show(withLine(UpdateLine::checking));
  model->pageShown();
  show(withLine(UpdateLine::upToDate));
  EXPECT_EQ(announcer.announced, std::vector<std::string>{"Up to date"});

  show(withLine(UpdateLine::checking));
  show(withLine(UpdateLine::couldNotCheck));
  EXPECT_EQ(announcer.announced.size(), 1u);

  // Hidden while the check runs: nothing is said.
  show(withLine(UpdateLine::checking));
  model->pageHidden();
  show(withLine(UpdateLine::upToDate));
  // Shown with the line already up to date: nothing either.
  model->pageShown();
  EXPECT_EQ(announcer.announced.size(), 1u);
}

// Back home and to settings again within the page switch's fade: the new
// page is made before the old one goes, and its going leaves the new one's
// mark and announcement alone.
TEST_F(PopoverSettingsModelTest, AnOldPageGoingAfterTheNewOneCameLeavesItShown) {
  auto model = makeModel();
  show(diagnosticsOn());
  show(withLine(UpdateLine::checking));
  model->pageShown();
  model->pageShown();
  model->pageHidden();
  show(withLine(UpdateLine::upToDate));
  EXPECT_EQ(announcer.announced, std::vector<std::string>{"Up to date"});

  show(diagnosticsOn());
  model->copyReference();
  ASSERT_TRUE(model->referenceCopied());
  model->pageHidden();
  EXPECT_FALSE(model->referenceCopied());
  // A going without a showing changes nothing.
  model->pageHidden();
  model->pageShown();
  show(withLine(UpdateLine::checking));
  show(withLine(UpdateLine::upToDate));
  EXPECT_EQ(announcer.announced.size(), 3u);
}

TEST_F(PopoverSettingsModelTest, ActionsReachTheCoreAndTheDesktop) {
  auto model = makeModel();
  model->pageShown();
  model->setOpenAtLogin(true);
  model->turnDetailedDiagnostics(false);
  model->checkForUpdates();
  model->updateAndRestart();
  model->openTermsOfUse();
  ASSERT_TRUE(core.runUntil([&] { return opened.size() == 1; }));
  // Each click asks the store again: a newer address is used at once.
  source->published.privacyPolicy = *URL::parse("https://example.org/privacy-2");
  model->openPrivacyPolicy();
  ASSERT_TRUE(core.runUntil([&] { return opened.size() == 2; }));
  model->openLoginItems();
  model->quit();
  core.settle();

  EXPECT_EQ(source->openAtLogin, std::vector<bool>{true});
  EXPECT_EQ(source->detailedDiagnostics, std::vector<bool>{false});
  EXPECT_EQ(source->checks, 1);
  EXPECT_EQ(source->restarts, 1);
  EXPECT_EQ(opened, (std::vector<std::string>{PublishedPages::shipped().termsOfUse.absoluteString(),
                                              "https://example.org/privacy-2"}));
  EXPECT_EQ(loginItemsOpened, 1);
  EXPECT_EQ(quits, 1);
}

// The person who travels with the computer reads the ends line in the zone
// it is set to when the page is shown, not the one the app started in.
TEST_F(PopoverSettingsModelTest, TheEndsLineIsInTheZoneOfEachShowing) {
  auto model = makeModel();
  model->pageShown();
  show(diagnosticsOn());
  // A day after 2026-01-01 00:00 UTC.
  EXPECT_EQ(model->diagnosticsEnds().toStdString(), "Turns off tomorrow at 1:00\u202FAM");
  timeZone = "America/New_York";
  model->pageHidden();
  model->pageShown();
  EXPECT_EQ(model->diagnosticsEnds().toStdString(), "Turns off tomorrow at 7:00\u202FPM");
}

// The startup-applications button is offered only where the desktop has
// such a page, asked each time the page is shown.
TEST_F(PopoverSettingsModelTest, LoginItemsAreOfferedOnlyWhereTheDesktopHasThem) {
  auto model = makeModel();
  model->pageShown();
  EXPECT_TRUE(model->offersLoginItems());
  hasLoginItems = false;
  model->pageHidden();
  model->pageShown();
  EXPECT_FALSE(model->offersLoginItems());
}

}  // namespace
}  // namespace kavori
