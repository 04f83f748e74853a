#pragma once

#include <string_view>

#include "MacCore/SetupScreen.hpp"

namespace kavori {

// What the setup window shows: one page per screen of the flow, and the
// three pages of its own (the phone-app help on a start screen, the manual
// path to the provider's settings, the help that finds the tray icon on
// the ready screen).
enum class SetupPage {
  phoneHelp,
  start,
  waitingForPhone,
  signInInterrupted,
  signInOnPhone,
  couldNotSignIn,
  cannotAttest,
  securityLowered,
  setPassword,
  allowProvider,
  turnOnOffer,
  turnOnManually,
  waitingForApproval,
  ready,
  findInTray,
};

// The page for `screen`: `phoneHelp` counts on start screens only,
// `manualSetup` on the hand-turn-on screen before the provider's settings
// were opened, `menuHelp` on the ready screen only.
SetupPage setupPage(const SetupScreen& screen, bool phoneHelp, bool manualSetup, bool menuHelp);

// The provider's settings page: its heading is shorter, and the wait for
// the switch runs while it is shown.
bool isProviderSettingsPage(SetupPage page);

// What a primary button or a link of a page does.
enum class SetupAction {
  none,
  // The flow's main action (sign-in, again).
  continueSetup,
  // Back from a recovery start screen to the idle one.
  backToStart,
  openPhoneHelp,
  closeWindow,
  openPasswordSettings,
  retryTurnOn,
  useProviderSettings,
  // Opens the provider's settings (the preview row too).
  openProviderSettings,
  done,
  openTrayHelp,
  closeTrayHelp,
};

// A page's texts, in the source language (the keys of the app's string
// table), and what its two buttons do. An empty text: no such control.
struct SetupPageContent {
  std::string_view title;
  std::string_view body;
  std::string_view primary;
  SetupAction primaryAction = SetupAction::none;
  std::string_view link;
  SetupAction linkAction = SetupAction::none;
};

SetupPageContent setupPageContent(SetupPage page);

// The work bound to a page: it starts when the page is shown and is
// cancelled when it goes away; the two states of the provider's settings
// page share one.
enum class SetupPageTask {
  none,
  turnOn,
  waitForTheSwitch,
};

SetupPageTask setupPageTask(SetupPage page);

}  // namespace kavori
