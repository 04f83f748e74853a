#pragma once

#include <cstdint>

#include "Kavori/SetupEntrance.hpp"
#include "Kavori/SetupPage.hpp"
#include "MacCore/SetupScreen.hpp"

namespace kavori {

// The setup view's own state beside the flow's screen: its three pages the
// flow does not know of, the one action at a time, the checkbox of the
// ready screen, where the accessibility focus goes, and the entrance the
// content plays. A plain value: every rule of the view that can be wrong is
// here, as a change of this state.
struct SetupViewState {
  SetupEntrance entrance;
  // "Use Passkey Providers" was chosen on the hand-turn-on screen; kept
  // until a start screen is shown.
  bool manualSetup = false;
  // A primary action runs: the whole view is disabled meanwhile.
  bool performingAction = false;
  // The title takes the accessibility focus.
  bool announceRecovery = false;
  bool phoneHelp = false;
  bool menuHelp = false;
  bool openAtLogin = false;

  SetupPage page(const SetupScreen& screen) const {
    return setupPage(screen, phoneHelp, manualSetup, menuHelp);
  }

  // The flow's screen changed from `old` to `now`; also once when the view
  // is first shown, with `old` equal to `now`.
  void screenChanged(const SetupScreen& old, const SetupScreen& now);

  // The in-view navigation. A change made with the pointer (`pointerDriven`)
  // plays a horizontal entrance, forward from the right, back from the left;
  // the same change from the keyboard plays none.
  void openPhoneHelp(bool pointerDriven);
  void closePhoneHelp(bool pointerDriven);
  // The "Back" link of a recovery start screen; the view then asks the flow
  // for its idle start.
  void backToStart(bool pointerDriven);
  void useProviderSettings(bool pointerDriven);
  void openMenuHelp(bool pointerDriven);
  void closeMenuHelp(bool pointerDriven);

  // One primary action at a time: false, changing nothing, while one runs.
  bool beginAction();
  void endAction() { performingAction = false; }

 private:
  void enter(double horizontal, double vertical, double duration);

  std::uint64_t entrances_ = 0;
};

}  // namespace kavori
