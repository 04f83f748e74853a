/*
 * Builds the settings page from made-up snapshots and saves pictures of it for each look, alone
 * and inside the popover, along with a sheet of update lines. For the page alone, a case passes
 * through a fresh fixture, a model, a QML scene and its clicks before the picture is taken. Two
 * kinds of time are at work: settling the core delivers pending work, while the animation clock
 * moves reveals and hovers to their end. Both must be done before a grab, or the picture catches
 * the page halfway.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kavori/UpdateLinePresentation.hpp"
#include "PopoverFixture.hpp"
#include "SettingsFixture.hpp"

namespace kavori {
namespace {

using EndsOn = DetailedDiagnosticsSwitch::EndsOn;
using testing::AnimationClock;
using testing::everyLook;
using testing::Look;
using testing::QmlScene;

// Long enough for every reveal and hover to end.
constexpr int settled = 500;

// One picture of the page: what the source shows, the desktop's parts, and
// what the pointer does before the picture is taken.
struct Case {
  // Names the picture and the failure trace. Keep it distinct, also from "in-popover" and
  // "update-lines", which are saved under the same "settings" group.
  std::string name;
  SettingsSnapshot snapshot;
  std::string hostName = "Ann’s ThinkPad";
  bool hasLoginItems = true;
  // Pressed and released in turn, by object name.
  std::vector<QString> clicks;
  // Laid out for a language written from right to left.
  bool rightToLeft = false;
};

// The fixture's clock reads this.
const Date now{788918400.0};

// The base that most cases copy and then change in a few fields, so a new field set here shows up
// in their pictures too.
SettingsSnapshot held() {
  SettingsSnapshot snapshot;
  snapshot.session = SessionRead::Case::held;
  snapshot.linkedPerson = ProfessionalPasskeys::Name{"Ann Lee", "AL"};
  // Counted from the fixed time, not the real one, so the age is 300 s on every run.
  snapshot.lastSynced = now.addingTimeInterval(-300);
  snapshot.openAtLogin = LoginItemStatus::registered;
  snapshot.detailedDiagnostics = DetailedDiagnosticsSwitch::turnedOff();
  snapshot.updateLine = UpdateLine::upToDate;
  return snapshot;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  // The reference returned points into the vector, and the next add may move its elements. Use it
  // only within the same statement, as the cases below do.
  const auto add = [&all](std::string name, SettingsSnapshot snapshot) -> Case& {
    all.push_back(Case{std::move(name), std::move(snapshot)});
    return all.back();
  };

  add("linked-person", held());

  SettingsSnapshot noPerson = held();
  noPerson.linkedPerson.reset();
  noPerson.lastSynced.reset();
  noPerson.openAtLogin = LoginItemStatus::notRegistered;
  noPerson.updateLine = UpdateLine::notChecked;
  add("no-person", noPerson);

  // Starts from an empty snapshot rather than held(), so no person, sync time or update line is
  // set here.
  SettingsSnapshot absent;
  absent.session = SessionRead::Case::absent;
  absent.detailedDiagnostics = DetailedDiagnosticsSwitch::notOffered();
  add("session-absent", absent);

  SettingsSnapshot unreadable = absent;
  unreadable.session = SessionRead::Case::unreadable;
  // 26 * 3600 is 93600 s, a sync more than a day old.
  unreadable.lastSynced = now.addingTimeInterval(-26 * 3600);
  unreadable.updateLine = UpdateLine::couldNotCheck;
  add("session-unreadable-unnamed", unreadable).hostName = "";

  // One click only opens the confirmation; nothing confirms it, so no sign-out runs.
  add("sign-out-confirmation", held()).clicks = {"signOut"};

  SettingsSnapshot longNames = held();
  longNames.linkedPerson =
      ProfessionalPasskeys::Name{"Maximiliane Alexandra von Hohenberg-Wittelsbach", "MV"};
  add("long-names", longNames).hostName = "Maximiliane’s extraordinarily well-travelled ThinkPad";

  SettingsSnapshot refused = held();
  refused.openAtLogin = LoginItemStatus::notAllowed;
  add("login-refused", refused);
  add("login-refused-no-settings", refused).hasLoginItems = false;

  // The day and the time are passed separately and nothing here checks one against the other, so a
  // caller must keep them in step: tomorrow goes with 86400 s, a later day with 3 * 86400 = 259200
  // s.
  const auto diagnostics = [&](EndsOn endsOn, TimeInterval after) {
    SettingsSnapshot snapshot = held();
    snapshot.detailedDiagnostics =
        DetailedDiagnosticsSwitch::turnedOn(endsOn, now.addingTimeInterval(after), "K7QM-3XWP");
    return snapshot;
  };
  add("diagnostics-today", diagnostics(EndsOn::today, 6 * 3600));
  add("diagnostics-tomorrow", diagnostics(EndsOn::tomorrow, 86400));
  add("diagnostics-later-day", diagnostics(EndsOn::aLaterDay, 3 * 86400));
  // The copied mark lasts by the fixture's clock, which stays still here; advancing the animation
  // clock by 500 does not use up its two seconds.
  add("reference-copied", diagnostics(EndsOn::tomorrow, 86400)).clicks = {"copyReference"};
  add("right-to-left", diagnostics(EndsOn::tomorrow, 86400)).rightToLeft = true;
  return all;
}

// Every branch of the page, in every look.
TEST(PopoverSettingsScreens, SavesEveryBranchAsPictures) {
  for (const Look& look : everyLook) {
    for (const Case& shown : cases()) {
      SCOPED_TRACE(shown.name);
      // A new fixture for each picture keeps one case's clicks and copied text out of the next.
      testing::SettingsFixture fixture;
      fixture.hostName = shown.hostName;
      fixture.hasLoginItems = shown.hasLoginItems;
      // The snapshots' times were worked out from the constant; with another clock the page would
      // show different ages and end times.
      ASSERT_EQ(fixture.clock.now(), now);
      // Shown and settled before the scene exists, so the page starts in this state instead of
      // animating into it.
      fixture.source->show(shown.snapshot);
      auto model = fixture.makeModel();
      fixture.core.settle();
      const QString source = shown.rightToLeft
                                 ? QStringLiteral(
                                       "import QtQuick\nimport Kavori.UI.Tests\nSettingsScene {"
                                       " LayoutMirroring.enabled: true;"
                                       " LayoutMirroring.childrenInherit: true }")
                                 : QStringLiteral("import Kavori.UI.Tests\nSettingsScene {}");
      // Declared after the model, so it is destroyed first and the page never outlives the model
      // it reads.
      QmlScene scene(source, look, {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
      ASSERT_NE(scene.root(), nullptr);
      for (const QString& click : shown.clicks) {
        // Looked up only when its turn comes, so a later click can name an item that an earlier
        // one revealed.
        QQuickItem* item = scene.find(click);
        ASSERT_NE(item, nullptr) << click.toStdString();
        scene.hover(item);
        scene.press(item);
        scene.release(item);
        fixture.core.settle();
      }
      // Takes the pointer off the last button clicked, so its hover look fades before the grab.
      scene.moveAway();
      AnimationClock::advance(settled);
      testing::saveScreenshot(scene.grab(), QStringLiteral("settings"),
                              QString::fromStdString(shown.name), look);
    }
  }
}

// The page as the popover shows it: reached through its page switch, in
// its window, on its ground and within its edge.
TEST(PopoverSettingsScreens, SavesThePageInThePopover) {
  for (const Look& look : everyLook) {
    testing::PopoverFixture popover(HomeSnapshot{}, look);
    SettingsSnapshot shown = held();
    // Counted from the popover's own settings clock, since this test does not check that it equals
    // the constant above.
    shown.detailedDiagnostics = DetailedDiagnosticsSwitch::turnedOn(
        EndsOn::tomorrow, popover.settingsSide.clock.now().addingTimeInterval(86400), "K7QM-3XWP");
    popover.settingsSide.show(shown);
    popover.open();
    popover.click(popover.find(QStringLiteral("settingsButton")));
    AnimationClock::advance(settled);
    QQuickItem* page = popover.find(QStringLiteral("settings"));
    ASSERT_NE(page, nullptr);
    // Makes sure the picture is of the page bound to the model that was given the snapshot.
    ASSERT_EQ(page->property("model").value<PopoverSettingsModel*>(), popover.settings.get());
    // Work delivered by settling may start further reveals, hence the second advance after it.
    popover.settingsSide.core.settle();
    AnimationClock::advance(settled);
    testing::saveScreenshot(popover.grab(), QStringLiteral("settings"),
                            QStringLiteral("in-popover"), look);
  }
}

// Runs the line through the real presentation code and packs the result under the keys the sheet
// is given. An empty line stands for having no update feed.
QVariantMap lineOf(const QString& title, const std::optional<UpdateLine>& line,
                   const VersionTexts& version) {
  const UpdateLinePresentation shown = presentUpdateLine(line, version);
  return {
      {QStringLiteral("title"), title},
      {QStringLiteral("layout"), PopoverSettingsModel::layoutOf(shown.layout)},
      {QStringLiteral("text"), QString::fromStdString(shown.text)},
      {QStringLiteral("spinner"), shown.spinner},
      {QStringLiteral("accessibleLabel"), QString::fromStdString(shown.accessibleLabel)},
      {QStringLiteral("accessibleValue"), QString::fromStdString(shown.accessibleValue)},
      {QStringLiteral("tooltip"), QString::fromStdString(shown.tooltip)},
  };
}

// Every case of the update line, and the check button under the pointer.
TEST(PopoverSettingsScreens, SavesEveryUpdateLineAsAPicture) {
  const VersionTexts version{"1.4", "1.4 (212)"};
  const VersionTexts noShortVersion{std::nullopt, " (212)"};
  // Order matters: the hovered line is found by its index, so the tenth entry must stay at 9. Put
  // new lines after it, or change the name looked up below.
  const QVariantList lines = {
      lineOf(QStringLiteral("not checked"), UpdateLine::notChecked, version),
      lineOf(QStringLiteral("checking"), UpdateLine::checking, version),
      lineOf(QStringLiteral("downloading"), UpdateLine::downloading, version),
      lineOf(QStringLiteral("up to date"), UpdateLine::upToDate, version),
      lineOf(QStringLiteral("could not check"), UpdateLine::couldNotCheck, version),
      lineOf(QStringLiteral("ready"), UpdateLine::ready, version),
      lineOf(QStringLiteral("restarting"), UpdateLine::restarting, version),
      lineOf(QStringLiteral("no update feed"), std::nullopt, version),
      lineOf(QStringLiteral("up to date, no short version"), UpdateLine::upToDate, noShortVersion),
      lineOf(QStringLiteral("not checked, hovered"), UpdateLine::notChecked, version),
  };
  for (const Look& look : everyLook) {
    QmlScene scene(QStringLiteral("import Kavori.UI.Tests\nUpdateLineSheet {}"), look,
                   {{QStringLiteral("lines"), lines}});
    ASSERT_NE(scene.root(), nullptr);
    // Searched within its own line, because other lines on the sheet can hold a button of the same
    // name.
    QQuickItem* hovered =
        testing::findItem(scene.find(QStringLiteral("line9")), QStringLiteral("checkForUpdates"));
    ASSERT_NE(hovered, nullptr);
    // From elsewhere: the pointer may be where the last scene left it.
    scene.moveAway();
    scene.hover(hovered);
    AnimationClock::advance(settled);
    // Without this, a hover that missed would still save a picture, looking just like the first
    // line.
    EXPECT_TRUE(hovered->property("hovered").toBool());
    testing::saveScreenshot(scene.grab(), QStringLiteral("settings"),
                            QStringLiteral("update-lines"), look);
  }
}

}  // namespace
}  // namespace kavori
