#include "Kavori/SetupViewState.hpp"

#include <variant>

namespace kavori {
namespace {

bool isStart(const SetupScreen& screen) {
  return std::holds_alternative<SetupScreen::Start>(screen.value);
}

bool isRecoveryStart(const SetupScreen& screen) {
  const auto* start = std::get_if<SetupScreen::Start>(&screen.value);
  if (!start) return false;
  using enum SetupScreen::StartStatus;
  return start->status == cancelled || start->status == personalPasskeyRefused ||
         start->status == tryAgain;
}

// A page forward comes in from the right, a page back from the left.
constexpr double forward = 6;
constexpr double back = -6;
constexpr double sideways = 0.18;

}  // namespace

void SetupViewState::enter(double horizontal, double vertical, double duration) {
  entrance = SetupEntrance{++entrances_, horizontal, vertical, duration};
}

void SetupViewState::screenChanged(const SetupScreen& old, const SetupScreen& now) {
  // The idle start comes in without rising: after a clicked "Back" the
  // content then comes in from the left only.
  if (old != now && now != SetupScreen::start(SetupScreen::StartStatus::idle)) {
    if (isStart(now))
      enter(0, 4, 0.16);
    else
      enter(0, 6, 0.2);
  }
  if (isStart(now)) manualSetup = false;
  announceRecovery = isRecoveryStart(now);
  phoneHelp = false;
  menuHelp = false;
  if (const auto* ready = std::get_if<SetupScreen::Ready>(&now.value))
    openAtLogin = ready->openAtLogin;
}

void SetupViewState::openPhoneHelp(bool pointerDriven) {
  if (pointerDriven) enter(forward, 0, sideways);
  phoneHelp = true;
}

void SetupViewState::closePhoneHelp(bool pointerDriven) {
  if (pointerDriven) enter(back, 0, sideways);
  phoneHelp = false;
}

void SetupViewState::backToStart(bool pointerDriven) {
  if (pointerDriven) enter(back, 0, sideways);
}

void SetupViewState::useProviderSettings(bool pointerDriven) {
  if (pointerDriven) enter(forward, 0, sideways);
  manualSetup = true;
}

void SetupViewState::openMenuHelp(bool pointerDriven) {
  if (pointerDriven) enter(forward, 0, sideways);
  menuHelp = true;
}

void SetupViewState::closeMenuHelp(bool pointerDriven) {
  if (pointerDriven) enter(back, 0, sideways);
  menuHelp = false;
}

bool SetupViewState::beginAction() {
  if (performingAction) return false;
  performingAction = true;
  return true;
}

}  // namespace kavori
