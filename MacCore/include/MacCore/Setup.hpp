#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>

#include "AppFoundation/Diagnostics.hpp"
#include "MacCore/AppSession.hpp"
#include "MacCore/CatchUp.hpp"
#include "MacCore/DeviceRegistration.hpp"
#include "MacCore/OpenAtLogin.hpp"
#include "MacCore/PasskeyProviderSwitch.hpp"
#include "MacCore/Pause.hpp"
#include "MacCore/ProfessionalPasskeys.hpp"
#include "MacCore/SetupRequirements.hpp"
#include "MacCore/SetupRun.hpp"
#include "MacCore/SetupScreen.hpp"
#include "MacCore/SignIn.hpp"
#include "auth/BegunSession.hpp"
#include "platform/Async.hpp"
#include "platform/Observed.hpp"
#include "platform/Random.hpp"

namespace kavori {

// The state machine behind the setup window. It takes a Mac from not set up
// to ready: checks the requirements, signs the person in with the phone's
// passkey, registers the Mac and the person's own passkey, hands the first
// passkey pass to the catch-up passes, gets the passkey provider turned on
// and offers opening at login. Reported as the ceremony "setup" through its
// run. No operation throws: failures become screens and reports.
//
// The app makes a new flow each time the setup window opens. It lives on the
// core executor; `screen` is observable. Work that outlives the operation
// that started it (the wait for the first pass, a prompt, a wait for the
// switch) holds the attempt it began with and drops its result once the flow
// has started over. Every operation keeps the flow alive while it runs, and
// the wait for the first pass does too, so a window that closed before the
// pass ended still has its ceremony completed.
class Setup : public std::enable_shared_from_this<Setup> {
  struct Private {};

 public:
  // The switch is asked at most this often after it was turned on.
  static constexpr int switchChecks = 15;

  // `pause` is the wait between checks of the switch; `random` and `core`
  // serve the run's reports.
  static std::shared_ptr<Setup> make(SetupRequirements requirements, SignIn signIn,
                                     DeviceRegistration device, std::shared_ptr<CatchUp> catchUp,
                                     std::shared_ptr<ProfessionalPasskeys> passkeys,
                                     std::shared_ptr<AppSession> appSession,
                                     std::shared_ptr<PasskeyProviderSwitch> providerSwitch,
                                     OpenAtLogin openAtLogin, Pause pause,
                                     std::shared_ptr<Diagnostics> diagnostics,
                                     std::shared_ptr<RandomSource> random, Executor core);

  Setup(Private, SetupRequirements requirements, SignIn signIn, DeviceRegistration device,
        std::shared_ptr<CatchUp> catchUp, std::shared_ptr<ProfessionalPasskeys> passkeys,
        std::shared_ptr<AppSession> appSession,
        std::shared_ptr<PasskeyProviderSwitch> providerSwitch, OpenAtLogin openAtLogin, Pause pause,
        std::shared_ptr<Diagnostics> diagnostics, std::shared_ptr<RandomSource> random,
        Executor core);
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  const SetupScreen& screen() const { return screen_.get(); }
  const SetupRun& run() const { return run_; }

  // The window opened: the first screen, by the requirements.
  asio::awaitable<void> open();
  // The open window was brought forward: starts over from the Mac without a
  // password, or after setup's session ended.
  asio::awaitable<void> reopened();
  // From a start screen that is not working: the idle start.
  void backToStart();
  // The start screen's main action: sign-in, then registration, then the
  // first pass and the provider. Acts only on a start screen that is not
  // working.
  asio::awaitable<void> continueSetup();
  // The turn-on screen's action: the system's request, at most once per
  // attempt.
  asio::awaitable<void> turnOn();
  // The request again, from the hand-turn-on screen before System Settings
  // was opened.
  asio::awaitable<void> retryTurnOn();
  // Shows the waiting hand-turn-on screen and opens System Settings (a
  // failure to open it is ignored).
  asio::awaitable<void> openSystemSettings();
  // Checks the switch after every pause until it is on, then goes on to the
  // ready screen; returns when its task is cancelled (the screen went away)
  // or the flow started over.
  asio::awaitable<void> waitForTheSwitch();
  // The ready screen's choice: registers the login item when chosen and
  // records that setup was completed. The screen stays.
  asio::awaitable<void> done(bool openAtLogin);
  // The window closed: the ceremony is cancelled unless the ready screen was
  // reached (it then completes when the first pass ends).
  void closed();

 private:
  void show(SetupScreen screen) { screen_.set(std::move(screen)); }
  bool sessionEnded() const { return session_ && session_->isEnded(); }
  asio::awaitable<void> startOver();
  asio::awaitable<void> settleSwitch();
  asio::awaitable<void> becomeReady(std::int64_t attempt);
  asio::awaitable<void> promptToTurnOn();
  void handOver(std::shared_ptr<BegunSession> begun);
  asio::awaitable<void> firstPassEnded(std::shared_ptr<BegunSession> begun, std::int64_t attempt);
  asio::awaitable<void> discard(std::shared_ptr<BegunSession> begun);
  void providerStep(bool started);

  Observed<SetupScreen> screen_{SetupScreen::start(SetupScreen::StartStatus::idle)};
  SetupRequirements requirements_;
  SignIn signIn_;
  DeviceRegistration device_;
  std::shared_ptr<CatchUp> catchUp_;
  std::shared_ptr<ProfessionalPasskeys> passkeys_;
  std::shared_ptr<AppSession> appSession_;
  std::shared_ptr<PasskeyProviderSwitch> providerSwitch_;
  OpenAtLogin openAtLogin_;
  std::shared_ptr<Diagnostics> diagnostics_;
  SetupRun run_;
  Pause pause_;
  Executor core_;
  // The session this setup's sign-in began, once the Mac is registered.
  std::shared_ptr<BegunSession> session_;
  // The wait for the first pass.
  Task<void> handedOver_;
  std::int64_t attempt_ = 0;
  // The attempt whose turn-on request is on screen.
  std::optional<std::int64_t> promptingAttempt_;
};

}  // namespace kavori
