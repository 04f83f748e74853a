#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Kavori/SetupViewState.hpp"

namespace kavori {
namespace {

using Status = SetupScreen::StartStatus;

const SetupScreen idle = SetupScreen::start(Status::idle);
const SetupScreen working = SetupScreen::start(Status::working);
const SetupScreen cancelled = SetupScreen::start(Status::cancelled);
const SetupScreen refused = SetupScreen::start(Status::personalPasskeyRefused);
const SetupScreen tryAgain = SetupScreen::start(Status::tryAgain);
const SetupScreen offer = SetupScreen::turnOnInSystemSettings(false);
const SetupScreen waiting = SetupScreen::turnOnInSystemSettings(true);
const SetupScreen turnOn = SetupScreen::turnOn();
const SetupScreen readyTicked = SetupScreen::ready(true);
const SetupScreen readyUnticked = SetupScreen::ready(false);

// An entrance by its numbers.
struct Rise {
  double horizontal, vertical, duration;
};

// What a change of screen does to the view's own state: it plays the
// vertical entrance (none for the idle start, none for the first
// appearance), keeps the manual path until a start screen, closes the help
// pages, sets the checkbox from a ready screen and moves the accessibility
// focus to the title of a recovery start screen.
TEST(SetupViewState, FollowsEachChangeOfScreen) {
  struct Before {
    bool manualSetup = false;
    bool phoneHelp = false;
    bool menuHelp = false;
    bool openAtLogin = false;
  };
  struct Case {
    const char* name;
    SetupScreen old;
    SetupScreen now;
    Before before;
    std::optional<Rise> entrance;
    bool manualSetup;
    bool announceRecovery;
    bool openAtLogin;
  };
  const std::vector<Case> cases = {
      {"first appearance on a ready screen ticks the box",
       readyTicked,
       readyTicked,
       {},
       std::nullopt,
       false,
       false,
       true},
      {"first appearance on a recovery screen",
       cancelled,
       cancelled,
       {},
       std::nullopt,
       false,
       true,
       false},
      {"the sign-in begins",
       idle,
       working,
       {.phoneHelp = true},
       Rise{0, 4, 0.16},
       false,
       false,
       false},
      {"the person cancelled", working, cancelled, {}, Rise{0, 4, 0.16}, false, true, false},
      {"the phone's passkey was refused",
       working,
       refused,
       {},
       Rise{0, 4, 0.16},
       false,
       true,
       false},
      {"the sign-in failed", working, tryAgain, {}, Rise{0, 4, 0.16}, false, true, false},
      {"back to the idle start rises from nowhere",
       tryAgain,
       idle,
       {},
       std::nullopt,
       false,
       false,
       false},
      {"signed in", working, turnOn, {}, Rise{0, 6, 0.2}, false, false, false},
      {"the manual path outlives the settings opening",
       offer,
       waiting,
       {.manualSetup = true},
       Rise{0, 6, 0.2},
       true,
       false,
       false},
      {"and a return to the offer",
       waiting,
       offer,
       {.manualSetup = true},
       Rise{0, 6, 0.2},
       true,
       false,
       false},
      {"a start screen ends the manual path",
       waiting,
       tryAgain,
       {.manualSetup = true},
       Rise{0, 4, 0.16},
       false,
       true,
       false},
      {"the idle start ends it too",
       offer,
       idle,
       {.manualSetup = true},
       std::nullopt,
       false,
       false,
       false},
      {"ready after the switch, box unticked",
       waiting,
       readyUnticked,
       {.manualSetup = true, .openAtLogin = true},
       Rise{0, 6, 0.2},
       true,
       false,
       false},
      {"ready again from its help page",
       readyUnticked,
       readyTicked,
       {.menuHelp = true},
       Rise{0, 6, 0.2},
       false,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupViewState state;
    state.manualSetup = c.before.manualSetup;
    state.phoneHelp = c.before.phoneHelp;
    state.menuHelp = c.before.menuHelp;
    state.openAtLogin = c.before.openAtLogin;
    const SetupEntrance before = state.entrance;
    state.screenChanged(c.old, c.now);
    if (c.entrance) {
      EXPECT_NE(state.entrance.id, before.id);
      EXPECT_EQ(state.entrance.horizontal, c.entrance->horizontal);
      EXPECT_EQ(state.entrance.vertical, c.entrance->vertical);
      EXPECT_EQ(state.entrance.duration, c.entrance->duration);
    } else {
      EXPECT_EQ(state.entrance, before);
    }
    EXPECT_EQ(state.manualSetup, c.manualSetup);
    EXPECT_EQ(state.announceRecovery, c.announceRecovery);
    EXPECT_FALSE(state.phoneHelp);
    EXPECT_FALSE(state.menuHelp);
    EXPECT_EQ(state.openAtLogin, c.openAtLogin);
  }
}

// The in-view pages: with the pointer, forward comes in from the right and
// back from the left; from the keyboard the page changes without one.
TEST(SetupViewState, NavigatesInTheViewWithAHorizontalEntranceOnlyForThePointer) {
  struct Case {
    const char* name;
    void (SetupViewState::*navigate)(bool);
    double horizontal;
    bool SetupViewState::*flag;
    bool flagAfter;
  };
  const std::vector<Case> cases = {
      {"phone help", &SetupViewState::openPhoneHelp, 6, &SetupViewState::phoneHelp, true},
      {"back to setup", &SetupViewState::closePhoneHelp, -6, &SetupViewState::phoneHelp, false},
      {"back to start", &SetupViewState::backToStart, -6, nullptr, false},
      {"the manual path", &SetupViewState::useProviderSettings, 6, &SetupViewState::manualSetup,
       true},
      {"tray help", &SetupViewState::openMenuHelp, 6, &SetupViewState::menuHelp, true},
      {"back from tray help", &SetupViewState::closeMenuHelp, -6, &SetupViewState::menuHelp, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool pointer : {true, false}) {
      SetupViewState state;
      if (c.flag) state.*c.flag = !c.flagAfter;
      const SetupEntrance before = state.entrance;
      (state.*c.navigate)(pointer);
      if (c.flag) {
        EXPECT_EQ(state.*c.flag, c.flagAfter);
      }
      if (pointer) {
        EXPECT_NE(state.entrance.id, before.id);
        EXPECT_EQ(state.entrance.horizontal, c.horizontal);
        EXPECT_EQ(state.entrance.vertical, 0);
        EXPECT_EQ(state.entrance.duration, 0.18);
      } else {
        EXPECT_EQ(state.entrance, before);
      }
    }
  }
}

// Two entrances with the same numbers are two entrances: each plays.
TEST(SetupViewState, EveryEntranceIsANewOne) {
  SetupViewState state;
  state.openPhoneHelp(true);
  const SetupEntrance first = state.entrance;
  state.closePhoneHelp(true);
  state.openPhoneHelp(true);
  EXPECT_EQ(state.entrance.horizontal, first.horizontal);
  EXPECT_NE(state.entrance, first);
}

TEST(SetupViewState, RunsOneActionAtATime) {
  SetupViewState state;
  EXPECT_TRUE(state.beginAction());
  EXPECT_FALSE(state.beginAction());
  EXPECT_TRUE(state.performingAction);
  state.endAction();
  EXPECT_TRUE(state.beginAction());
}

}  // namespace
}  // namespace kavori
