/*
 * Drives the setup screens from the requirements check through sign-in, device registration and
 * turning on the passkey provider to ready. continueSetup signs in and registers, then starts the
 * first passkey pass as a task of its own while the person goes on to the switch. attempt_ ties
 * these flows together: startOver and a failed first pass raise it, and a flow that captured an
 * older number stops when it next compares the two. The run's report completes once ready is
 * reached and the pass is through, in either order.
 */
#include "MacCore/Setup.hpp"

#include <exception>
#include <string>

#include "AppFoundation/DeviceFact.hpp"
#include "MacCore/SetupFailure.hpp"
#include "MacCore/SetupSessionEnded.hpp"

namespace kavori {

namespace {

using Status = SetupScreen::StartStatus;

// With working false, a start screen in another status passes, such as idle or tryAgain; a
// different screen gives false either way.
bool isStart(const SetupScreen& screen, bool working) {
  const auto* start = std::get_if<SetupScreen::Start>(&screen.value);
  return start && (start->status == Status::working) == working;
}

}  // namespace

std::shared_ptr<Setup> Setup::make(SetupRequirements requirements, SignIn signIn,
                                   DeviceRegistration device, std::shared_ptr<CatchUp> catchUp,
                                   std::shared_ptr<ProfessionalPasskeys> passkeys,
                                   std::shared_ptr<AppSession> appSession,
                                   std::shared_ptr<PasskeyProviderSwitch> providerSwitch,
                                   OpenAtLogin openAtLogin, Pause pause,
                                   std::shared_ptr<Diagnostics> diagnostics,
                                   std::shared_ptr<RandomSource> random, Executor core) {
  return std::make_shared<Setup>(
      Private{}, std::move(requirements), std::move(signIn), std::move(device), std::move(catchUp),
      std::move(passkeys), std::move(appSession), std::move(providerSwitch), std::move(openAtLogin),
      std::move(pause), std::move(diagnostics), std::move(random), std::move(core));
}

Setup::Setup(Private, SetupRequirements requirements, SignIn signIn, DeviceRegistration device,
             std::shared_ptr<CatchUp> catchUp, std::shared_ptr<ProfessionalPasskeys> passkeys,
             std::shared_ptr<AppSession> appSession,
             std::shared_ptr<PasskeyProviderSwitch> providerSwitch, OpenAtLogin openAtLogin,
             Pause pause, std::shared_ptr<Diagnostics> diagnostics,
             std::shared_ptr<RandomSource> random, Executor core)
    : requirements_(std::move(requirements)),
      signIn_(std::move(signIn)),
      device_(std::move(device)),
      catchUp_(std::move(catchUp)),
      passkeys_(std::move(passkeys)),
      appSession_(std::move(appSession)),
      providerSwitch_(std::move(providerSwitch)),
      openAtLogin_(std::move(openAtLogin)),
      diagnostics_(diagnostics),
      run_(std::move(diagnostics), std::move(random), core),
      pause_(std::move(pause)),
      core_(std::move(core)) {}

// Changes neither session_ nor attempt_, so a caller that abandons an attempt has to do that
// first, as startOver and firstPassEnded do.
asio::awaitable<void> Setup::open() {
  const auto self = shared_from_this();
  const std::optional<SetupRequirements::Unmet> unmet = co_await requirements_.unmet();
  if (unmet == SetupRequirements::Unmet::deviceLock) {
    diagnostics_->report(DeviceFact::deviceLockMissing(DeviceLockCheckpoint::setup));
    show(SetupScreen::setPassword());
  } else if (unmet == SetupRequirements::Unmet::appAttest) {
    show(SetupScreen::cannotBeSetUp(SetupScreen::CannotBeSetUp::cannotAttest));
  } else {
    show(SetupScreen::start(Status::idle));
  }
}

asio::awaitable<void> Setup::reopened() {
  const auto self = shared_from_this();
  // The person may have set a password meanwhile.
  const bool passwordMissing = std::holds_alternative<SetupScreen::SetPassword>(screen().value);
  if (passwordMissing || sessionEnded()) co_await startOver();
}

void Setup::backToStart() {
  // Clears a message such as tryAgain, but leaves a working screen alone, since continueSetup is
  // still running behind it.
  if (isStart(screen(), false)) show(SetupScreen::start(Status::idle));
}

asio::awaitable<void> Setup::startOver() {
  session_ = nullptr;
  // Raised before open waits, so flows suspended in the old attempt find a mismatch when they
  // resume.
  ++attempt_;
  co_await open();
}

asio::awaitable<void> Setup::settleSwitch() {
  // A switch just turned on may take a moment to read as on; after the last
  // check the flow goes on all the same.
  for (int checks = 0; checks < switchChecks; ++checks) {
    const bool on = co_await providerSwitch_->isOn();
    // If the third check reads on, two pauses have passed; a switch that stays off costs
    // switchChecks checks, each followed by a pause.
    if (on) co_return;
    co_await pause_();
  }
}

void Setup::providerStep(bool started) {
  const std::shared_ptr<CeremonyReport>& report = run_.report();
  // Once the run has ended, for instance because the window closed, there is no report and the
  // step goes unrecorded.
  if (!report) return;
  if (started) {
    report->started(CeremonyStep::passkeyProvider);
  } else {
    report->completed(CeremonyStep::passkeyProvider);
  }
}

// The caller passes the attempt it began with. It is compared again after each stretch of waiting,
// because the first pass may have failed meanwhile and put up another screen.
asio::awaitable<void> Setup::becomeReady(std::int64_t attempt) {
  co_await settleSwitch();
  if (attempt_ != attempt) co_return;
  if (sessionEnded()) {
    co_await startOver();
    co_return;
  }
  // The provider is on now: list the passkeys with the system.
  co_await passkeys_->credentialSet().refill();
  if (attempt_ != attempt) co_return;
  // This may end the run and drop its report, so callers record the provider step before they come
  // here.
  run_.reachReady();
  const bool openAtLogin = co_await openAtLogin_.suggested();
  if (attempt_ != attempt) co_return;
  show(SetupScreen::ready(openAtLogin));
}

asio::awaitable<void> Setup::promptToTurnOn() {
  // The system's request for this attempt is on screen already.
  if (promptingAttempt_ == attempt_) co_return;
  promptingAttempt_ = attempt_;
  const std::int64_t attempt = attempt_;
  // The step belongs to the report open now, even when the run ends it
  // while the person decides.
  const std::shared_ptr<CeremonyReport> report = run_.report();
  if (report) report->started(CeremonyStep::autofillPrompt);
  const bool granted = co_await providerSwitch_->askToTurnOn();
  if (report) {
    if (granted) {
      report->completed(CeremonyStep::autofillPrompt);
    } else {
      report->cancelled(CeremonyStep::autofillPrompt);
    }
  }
  // If a newer attempt has begun, the answer goes into the old report only and the screen stays as
  // it is.
  if (attempt_ == attempt) {
    if (sessionEnded()) {
      co_await startOver();
    } else if (granted) {
      providerStep(false);
      co_await becomeReady(attempt);
    } else {
      show(SetupScreen::turnOnInSystemSettings(false));
    }
  }
  // Clears only its own mark. If attempt 4 asked and attempt 5 has asked since, the mark holds 5,
  // and the late answer to 4 must not let a second request for 5 through.
  if (promptingAttempt_ == attempt) promptingAttempt_.reset();
}

asio::awaitable<void> Setup::continueSetup() {
  const auto self = shared_from_this();
  if (!isStart(screen(), false)) co_return;
  // Shown before the first wait, so a second call finds the start screen working and returns at
  // the check above.
  show(SetupScreen::start(Status::working));
  // A report left open by a sign-in that was cancelled or failed goes on.
  run_.open();

  const SignInOutcome outcome = co_await signIn_.signIn();
  switch (outcome.kind()) {
    case SignInOutcome::Case::cancelled:
      show(SetupScreen::start(Status::cancelled));
      co_return;
    case SignInOutcome::Case::personalPasskeyRefused:
      show(SetupScreen::start(Status::personalPasskeyRefused));
      co_return;
    case SignInOutcome::Case::failed:
      show(SetupScreen::start(Status::tryAgain));
      co_return;
    case SignInOutcome::Case::signedIn:
      break;
  }
  const std::shared_ptr<BegunSession> begun = outcome.begun();

  std::exception_ptr error;
  try {
    // The plain pointer holds across the waits because self keeps this object, and device_ with
    // it, alive.
    DeviceRegistration* const device = &device_;
    auto registerDevice = [device] { return device->registerDevice(); };
    std::string deviceId;
    if (const std::shared_ptr<CeremonyReport> report = run_.report()) {
      deviceId = co_await report->step(CeremonyStep::registering, registerDevice);
    } else {
      deviceId = co_await registerDevice();
    }
    co_await device_.registerPersonalPasskey(deviceId);
    // The session can end while the device registers; throwing sends that case down the same path
    // as a failed registration.
    if (begun->isEnded()) throw SetupSessionEnded();
  } catch (...) {
    // A coroutine cannot co_await inside a catch handler, so the error is carried out and the
    // session discarded below.
    error = std::current_exception();
  }
  if (error) {
    run_.failed(error);
    co_await discard(begun);
    show(SetupScreen::start(Status::tryAgain));
    co_return;
  }

  session_ = begun;
  const std::int64_t attempt = attempt_;
  // Handed over before the switch is read, so the pass need not wait for the person's decision.
  handOver(begun);
  const bool on = co_await providerSwitch_->isOn();
  if (attempt_ != attempt) co_return;
  if (begun->isEnded()) {
    co_await startOver();
  } else if (on) {
    co_await becomeReady(attempt);
  } else {
    // Starts the step that promptToTurnOn or waitForTheSwitch completes; with the switch on
    // already, no provider step is recorded.
    providerStep(true);
    show(SetupScreen::turnOn());
  }
}

asio::awaitable<void> Setup::discard(std::shared_ptr<BegunSession> begun) {
  AppSession* const appSession = appSession_.get();
  auto giveUp = [appSession, begun] { return appSession->discard(begun); };
  co_await appSession->inLane(std::move(giveUp));
}

void Setup::handOver(std::shared_ptr<BegunSession> begun) {
  // Marked before the task is spawned, so reachReady leaves the report open until the pass ends.
  run_.passHandedOver();
  const std::int64_t attempt = attempt_;
  // The task keeps the flow: the ceremony completes when the pass ends,
  // even after the window closed. A newer hand-over replaces it, uncancelled.
  auto wait = [self = shared_from_this(), begun = std::move(begun), attempt] {
    return self->firstPassEnded(begun, attempt);
  };
  handedOver_ = Task<void>::spawn(core_, std::move(wait));
}

asio::awaitable<void> Setup::firstPassEnded(std::shared_ptr<BegunSession> begun,
                                            std::int64_t attempt) {
  const PasskeyPassOutcome outcome = co_await catchUp_->afterSetup();
  if (attempt_ != attempt) co_return;
  const bool securityLowered = outcome == PasskeyPassOutcome::securityLowered;
  if (!securityLowered && !begun->isEnded()) {
    run_.passDone();
    co_return;
  }
  session_ = nullptr;
  // Raised before the waits below, so a flow paused at the switch cannot go on to ready over the
  // failure screen.
  ++attempt_;
  if (securityLowered) {
    run_.failed(SetupFailure::securityLowered());
    show(SetupScreen::cannotBeSetUp(SetupScreen::CannotBeSetUp::securityLowered));
    co_await discard(begun);
  } else {
    run_.failed(SetupSessionEnded());
    co_await discard(begun);
    co_await open();
  }
}

asio::awaitable<void> Setup::turnOn() {
  const auto self = shared_from_this();
  if (std::holds_alternative<SetupScreen::TurnOn>(screen().value)) co_await promptToTurnOn();
}

asio::awaitable<void> Setup::retryTurnOn() {
  const auto self = shared_from_this();
  // Only the screen with false may prompt again; openSystemSettings shows the one with true, from
  // which this does nothing.
  if (screen() == SetupScreen::turnOnInSystemSettings(false)) co_await promptToTurnOn();
}

asio::awaitable<void> Setup::openSystemSettings() {
  const auto self = shared_from_this();
  show(SetupScreen::turnOnInSystemSettings(true));
  try {
    co_await providerSwitch_->openSettings();
  } catch (...) {
    // The screen tells the person where to go in any case.
  }
}

// Polls with a pause ahead of each reading. Cancellation is looked at after both waits, so a
// cancelled poll neither completes the provider step nor changes the screen.
asio::awaitable<void> Setup::waitForTheSwitch() {
  const auto self = shared_from_this();
  const std::int64_t attempt = attempt_;
  bool cancelled = co_await isCancelled();
  if (cancelled) co_return;
  for (;;) {
    co_await pause_();
    cancelled = co_await isCancelled();
    if (cancelled || attempt_ != attempt) co_return;
    const bool on = co_await providerSwitch_->isOn();
    cancelled = co_await isCancelled();
    if (cancelled) co_return;
    if (!on) continue;
    if (attempt_ != attempt) co_return;
    if (sessionEnded()) {
      co_await startOver();
    } else {
      providerStep(false);
      co_await becomeReady(attempt);
    }
    co_return;
  }
}

asio::awaitable<void> Setup::done(bool openAtLogin) {
  const auto self = shared_from_this();
  co_await openAtLogin_.finishSetup(openAtLogin);
}

void Setup::closed() {
  // Reached while the first pass still runs: it completes when that ends.
  if (run_.readyReached()) return;
  // Also clears the mark for the pass, so a pass that ends later finds no report to complete.
  run_.cancelled();
}

}  // namespace kavori
