/*
 * Drives the whole setup flow, from opening through sign-in, device registration and the provider
 * switch to the ready screen, with scripted servers and system services behind it. Continuing
 * signs in, registers the device and then starts a first pass that goes on in the background while
 * the screen moves ahead. Many tests hold one call, change the session, the switch or the window
 * meanwhile, and then release it to see which result wins. They check the visible screen, the
 * session events and the outcomes reported for the setup ceremony. The flow can be replaced within
 * a test, while the doubles around it keep their state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "AppCoreFixture.hpp"
#include "AppFoundation/UserDefaultsSetupMilestones.hpp"
#include "MacCore/Setup.hpp"
#include "MacCore/SignInRefusal.hpp"
#include "Passkeys/PasskeyRegistrationError.hpp"
#include "testing/ScriptedAppAttestSupport.hpp"
#include "testing/ScriptedLoginItem.hpp"
#include "testing/ScriptedPasskeyProviderSwitch.hpp"
#include "testing/ScriptedPasskeySheet.hpp"
#include "testing/ScriptedPersonalPasskeyAPI.hpp"

namespace kavori {
namespace {

using namespace kavori::testing;
using Status = SetupScreen::StartStatus;
using Cannot = SetupScreen::CannotBeSetUp;

// The doubles are shared pointers owned by the fixture and handed to each flow, so a test can
// change an answer after the flow is made and the flow sees it.
class SetupTest : public AppCoreTest {
 public:
  // The defaults describe a setup where all goes well: the phone answers each request and the
  // switch is already on, so continuing leads straight to ready. A test changes just the part it
  // is about. The flow is made last, once the doubles are in place.
  SetupTest() {
    sheet->answers.setFallback([](const Bytes&) { return phoneAssertion(); });
    providerSwitch->on = true;
    fresh();
  }

  // A new flow, as the app makes one each time the window opens.
  kavori::Setup& fresh(MacAttestation attestation = MacAttestation::withoutAppAttestService()) {
    // Both pauses run on the manual clock: one spaces the App Attest questions, the other the
    // checks of the switch. Advancing by 2 seconds therefore ends one wait of either kind.
    setup = kavori::Setup::make(
        SetupRequirements(attestSupport, attestation, deviceLock, pauseOn(clock, 2)),
        SignIn(
            appSession, auth, sheet, [] { return SessionKey::mint(false); }, diagnostics, random,
            io.get_executor()),
        DeviceRegistration(
            devices, installIds, deviceIds,
            UnattestedPersonalPasskeyRegistration(personal, keys, random),
            [] {
              return DeviceMetadata{"1.0", "15.4", "Linux", "en_US", "UTC"};
            },
            diagnostics, random, io.get_executor()),
        catchUp, passkeys, appSession, providerSwitch,
        OpenAtLogin(loginItem, milestones, [this] { return clock->now(); }), pauseOn(clock, 2),
        diagnostics, random, io.get_executor());
    return *setup;
  }

  SetupScreen screen() const { return setup->screen(); }
  // Runs an operation of the flow as a task of its own; the test drives the
  // clock while it waits.
  Task<void> act(std::function<asio::awaitable<void>(kavori::Setup&)> operation) {
    // The task captures the flow's shared pointer, not this fixture's member, so the operation
    // keeps its own flow even if the test replaces setup while it runs.
    auto task = start([flow = setup, operation] { return operation(*flow); });
    drain();
    return task;
  }
  void open() { run(setup->open()); }
  // The operation returns once the screen is settled, but the first pass it started may still be
  // running. Draining lets that pass go as far as it can, to its end or to a held call.
  void continueSetup() {
    run(setup->continueSetup());
    drain();
  }
  // What the setup ceremony reported, in order.
  std::vector<std::string> setupReports() const {
    std::vector<CeremonyOutcome> ofSetup;
    for (const auto& outcome : diagnostics->outcomes()) {
      if (outcome.ceremony == Ceremony::setup) ofSetup.push_back(outcome);
    }
    return describe(ofSetup);
  }
  // Registered and waiting on the turn-on screen.
  void toTurnOn() {
    providerSwitch->on = false;
    open();
    continueSetup();
    ASSERT_EQ(screen(), SetupScreen::turnOn());
  }

  std::shared_ptr<ScriptedAuthServer> auth = std::make_shared<ScriptedAuthServer>(&journal);
  std::shared_ptr<ScriptedPasskeySheet> sheet = std::make_shared<ScriptedPasskeySheet>();
  std::shared_ptr<ScriptedAppAttestSupport> attestSupport =
      std::make_shared<ScriptedAppAttestSupport>();
  std::shared_ptr<FixedInstallIdStore> installIds = std::make_shared<FixedInstallIdStore>();
  std::shared_ptr<ScriptedPersonalPasskeyAPI> personal =
      std::make_shared<ScriptedPersonalPasskeyAPI>();
  std::shared_ptr<ScriptedPasskeyProviderSwitch> providerSwitch =
      std::make_shared<ScriptedPasskeyProviderSwitch>();
  std::shared_ptr<ScriptedLoginItem> loginItem = std::make_shared<ScriptedLoginItem>();
  std::shared_ptr<UserDefaultsSetupMilestones> milestones =
      std::make_shared<UserDefaultsSetupMilestones>(appDefaults);
  std::shared_ptr<kavori::Setup> setup;
};

TEST_F(SetupTest, EveryTransitionOfTheScreen) {
  using Arrange = std::function<void(SetupTest&)>;
  using Act = std::function<void(SetupTest&)>;
  // Each row brings the flow to a starting point, does one thing and names the screen that must
  // follow. A null arrange starts from a flow that has not been opened.
  struct Row {
    const char* name;
    Arrange arrange;
    Act act;
    SetupScreen expected;
  };
  const Arrange atStart = [](SetupTest& t) { t.open(); };
  const Arrange atTurnOn = [](SetupTest& t) { t.toTurnOn(); };
  const Arrange atSystemSettings = [](SetupTest& t) {
    t.toTurnOn();
    t.run(t.setup->turnOn());
    ASSERT_EQ(t.screen(), SetupScreen::turnOnInSystemSettings(false));
  };
  // Turns an operation of the flow into an act that waits for its end. Rows that need to change
  // something while the operation is suspended use t.act instead.
  const auto op = [](std::function<asio::awaitable<void>(kavori::Setup&)> operation) {
    return [operation](SetupTest& t) { t.run(operation(*t.setup)); };
  };
  const Act continueSetup = op([](kavori::Setup& s) { return s.continueSetup(); });
  const Act turnOn = op([](kavori::Setup& s) { return s.turnOn(); });
  const Act retryTurnOn = op([](kavori::Setup& s) { return s.retryTurnOn(); });
  const Act reopened = op([](kavori::Setup& s) { return s.reopened(); });
  const auto idle = SetupScreen::start(Status::idle);

  const std::vector<Row> rows = {
      {"open without a password",
       [](SetupTest& t) { t.deviceLock->lock = DeviceLock::missing(std::nullopt); },
       op([](kavori::Setup& s) { return s.open(); }), SetupScreen::setPassword()},
      {"open without App Attest",
       [](SetupTest& t) {
         t.fresh(MacAttestation::appAttest());
         t.attestSupport->supported = false;
       },
       [](SetupTest& t) {
         // The answer is no both times: the first question suspends opening on its 2 second pause,
         // and the advance brings the second, after which the screen gives up.
         auto opening = t.act([](kavori::Setup& s) { return s.open(); });
         t.clock->advance(2);
       },
       SetupScreen::cannotBeSetUp(Cannot::cannotAttest)},
      {"open", nullptr, op([](kavori::Setup& s) { return s.open(); }), idle},
      {"reopened once a password was set",
       [](SetupTest& t) {
         t.deviceLock->lock = DeviceLock::missing(std::nullopt);
         t.open();
         t.deviceLock->lock = DeviceLock::present(std::nullopt);
       },
       reopened, idle},
      {"reopened after setup's session ended",
       [](SetupTest& t) {
         t.toTurnOn();
         t.run(t.appSession->signOut());
       },
       reopened, idle},
      {"reopened while its session stands", atTurnOn, reopened, SetupScreen::turnOn()},
      {"back from a cancelled sign-in",
       [](SetupTest& t) {
         t.open();
         t.sheet->answers.queueValue(std::nullopt);
         t.continueSetup();
       },
       [](SetupTest& t) { t.setup->backToStart(); }, idle},
      {"back from the turn-on screen", atTurnOn, [](SetupTest& t) { t.setup->backToStart(); },
       SetupScreen::turnOn()},
      {"continue shows working",
       [](SetupTest& t) {
         t.open();
         // Holding the passkey sheet freezes the sign-in midway, so the working status can be
         // seen. The end of the loop releases it.
         t.sheet->calls.hold = true;
       },
       [](SetupTest& t) { t.act([](kavori::Setup& s) { return s.continueSetup(); }); },
       SetupScreen::start(Status::working)},
      {"sign-in cancelled",
       [](SetupTest& t) {
         t.open();
         t.sheet->answers.queueValue(std::nullopt);
       },
       continueSetup, SetupScreen::start(Status::cancelled)},
      {"phone passkey refused",
       [](SetupTest& t) {
         t.open();
         t.auth->sessions.queueFailure(SignInRefusal::credentialNotAccepted());
       },
       continueSetup, SetupScreen::start(Status::personalPasskeyRefused)},
      {"sign-in failed",
       [](SetupTest& t) {
         t.open();
         t.auth->challenges.queueFailure(std::runtime_error("offline"));
       },
       continueSetup, SetupScreen::start(Status::tryAgain)},
      {"device registration failed",
       [](SetupTest& t) {
         t.open();
         t.devices->registerAnswers.queueFailure(URLError(URLError::notConnectedToInternet));
       },
       continueSetup, SetupScreen::start(Status::tryAgain)},
      {"registered, switch off",
       [](SetupTest& t) {
         t.open();
         t.providerSwitch->on = false;
       },
       continueSetup, SetupScreen::turnOn()},
      {"registered, switch on", atStart, continueSetup, SetupScreen::ready(true)},
      {"session ended while the switch was asked",
       [](SetupTest& t) {
         t.open();
         // The switch would answer on and lead to ready, but the session ends while the question
         // is out. The late answer must not move the screen on from the start.
         t.providerSwitch->isOnCalls.hold = true;
       },
       [](SetupTest& t) {
         t.act([](kavori::Setup& s) { return s.continueSetup(); });
         t.sessions->close(SessionEnd::signedOut);
         // The hold is lifted before the release, so a later call passes straight through instead
         // of waiting with nobody left to release it.
         t.providerSwitch->isOnCalls.hold = false;
         t.providerSwitch->isOnCalls.releaseAll();
         t.drain();
       },
       idle},
      {"turn on granted",
       [](SetupTest& t) {
         t.toTurnOn();
         t.providerSwitch->granted = true;
       },
       turnOn, SetupScreen::ready(true)},
      {"turn on refused", atTurnOn, turnOn, SetupScreen::turnOnInSystemSettings(false)},
      {"retried and granted",
       [atSystemSettings](SetupTest& t) {
         atSystemSettings(t);
         t.providerSwitch->granted = true;
       },
       retryTurnOn, SetupScreen::ready(true)},
      {"retried and refused", atSystemSettings, retryTurnOn,
       SetupScreen::turnOnInSystemSettings(false)},
      {"retry after System Settings opened",
       [atSystemSettings](SetupTest& t) {
         atSystemSettings(t);
         // Once System Settings has been opened, the screen keeps its true flag: even with the
         // request set to be granted, a retry does not lead to ready.
         t.run(t.setup->openSystemSettings());
         t.providerSwitch->granted = true;
       },
       retryTurnOn, SetupScreen::turnOnInSystemSettings(true)},
      {"System Settings opened", atStart,
       op([](kavori::Setup& s) { return s.openSystemSettings(); }),
       SetupScreen::turnOnInSystemSettings(true)},
      {"the switch turned on in System Settings",
       [atSystemSettings](SetupTest& t) {
         atSystemSettings(t);
         t.run(t.setup->openSystemSettings());
       },
       [](SetupTest& t) {
         // Waiting checks the switch again after each pause. Two pauses of 2 seconds find it off,
         // it turns on, and the third ends the wait at 6 seconds.
         auto waiting = t.act([](kavori::Setup& s) { return s.waitForTheSwitch(); });
         t.clock->advance(2);
         t.clock->advance(2);
         t.providerSwitch->on = true;
         t.clock->advance(2);
         EXPECT_TRUE(waiting.isFinished());
       },
       SetupScreen::ready(true)},
      {"first pass refused the attestation",
       [](SetupTest& t) {
         t.open();
         // With the switch off the flow rests on the turn-on screen, and the refusal from the
         // background pass has to replace that screen.
         t.providerSwitch->on = false;
         t.people->personAndListings.queueValue(PersonAndListing{ada(), wanting({"A"})});
         t.server->credentials.queueFailure(
             PasskeyRegistrationError::refused("AttestationValidationError", "UNVERIFIED_DEVICE"));
       },
       continueSetup, SetupScreen::cannotBeSetUp(Cannot::securityLowered)},
      {"first pass after setup's session ended",
       [](SetupTest& t) {
         t.open();
         t.providerSwitch->on = false;
         // The pass is held so that the session can end under it. When the pass comes back without
         // its session, the flow starts over and shows no error.
         t.people->personAndListingHeld.hold = true;
       },
       [](SetupTest& t) {
         t.run(t.setup->continueSetup());
         t.sessions->close(SessionEnd::signedOut);
         t.people->personAndListingHeld.hold = false;
         t.people->personAndListingHeld.releaseAll();
         t.drain();
       },
       idle},
      {"done", atStart,
       [](SetupTest& t) {
         t.continueSetup();
         t.run(t.setup->done(true));
       },
       SetupScreen::ready(true)},
      {"closed", atTurnOn, [](SetupTest& t) { t.setup->closed(); }, SetupScreen::turnOn()},
  };
  // All rows share one fixture. The flow is new for each, and the lock and the switch are put back
  // because earlier rows change them; a row that alters another lasting setting has to undo it or
  // be sure that later rows don't depend on it.
  for (const auto& row : rows) {
    fresh();
    deviceLock->lock = DeviceLock::present(std::nullopt);
    providerSwitch->on = true;
    providerSwitch->granted = false;
    if (row.arrange) row.arrange(*this);
    row.act(*this);
    // Acts that only start a task, or leave a pass running, need this before the screen has
    // settled.
    drain();
    EXPECT_EQ(screen(), row.expected) << row.name;
    // Ends a sign-in that a row left on the sheet, so that it does not run on into the next row.
    sheet->calls.hold = false;
    sheet->calls.releaseAll();
    drain();
  }
}

TEST_F(SetupTest, AFailedRegistrationIsReportedTheSessionDiscardedAndTryAgainShown) {
  open();
  // The failure is queued once, so it meets the first attempt only and the second registers
  // normally.
  devices->registerAnswers.queueFailure(URLError(URLError::notConnectedToInternet));
  continueSetup();
  EXPECT_EQ(screen(), SetupScreen::start(Status::tryAgain));
  // A session without a registered device is of no use to setup, so it is discarded, and the next
  // attempt signs in anew.
  EXPECT_EQ(sessions->announced.back(), SessionEvent::ended(SessionEnd::discarded));
  EXPECT_FALSE(sessions->held);
  EXPECT_EQ(setupReports(), (std::vector<std::string>{"run started", "registering started",
                                                      "registering failed NSURLErrorDomain.-1009",
                                                      "run failed NSURLErrorDomain.-1009"}));

  // Trying again is a new report, and this time all goes well.
  continueSetup();
  drain();
  EXPECT_EQ(screen(), SetupScreen::ready(true));
  EXPECT_TRUE(sessions->held);
  EXPECT_EQ(setupReports().back(), "run completed");
}

TEST_F(SetupTest, ACancelledSignInKeepsTheReportOpenForTheNextTry) {
  open();
  sheet->answers.queueValue(std::nullopt);
  continueSetup();
  EXPECT_EQ(screen(), SetupScreen::start(Status::cancelled));
  // While working, continue does nothing.
  sheet->calls.hold = true;
  auto working = act([](kavori::Setup& s) { return s.continueSetup(); });
  run(setup->continueSetup());
  // Two sheets were asked for: the cancelled one and the one now held. The extra continue returned
  // at once without a third.
  EXPECT_EQ(sheet->challenges.size(), 2u);
  sheet->calls.releaseAll();
  drain();
  EXPECT_EQ(screen(), SetupScreen::ready(true));
  // The cancelled sign-in leaves no line of its own. The next try goes on under the same report,
  // so "run started" appears once.
  EXPECT_EQ(setupReports(), (std::vector<std::string>{"run started", "registering started",
                                                      "registering completed", "run completed"}));
}

TEST_F(SetupTest, TheSessionEndingBeforeThePersonalPasskeyFailsTheAttempt) {
  open();
  // Stops the attempt after the sign-in but before the personal passkey is made, the stretch in
  // which a lost session has to fail it.
  personal->challengeCalls.hold = true;
  auto continuing = act([](kavori::Setup& s) { return s.continueSetup(); });
  run(appSession->signOut());
  personal->challengeCalls.releaseAll();
  drain();
  ASSERT_TRUE(continuing.isFinished());
  // The person is still waiting on this attempt, so it ends in try again and a reported failure,
  // unlike a session lost during the background pass, which leads back to an idle start.
  EXPECT_EQ(screen(), SetupScreen::start(Status::tryAgain));
  EXPECT_EQ(setupReports().back(), "run failed SetupSessionEnded");
}

TEST_F(SetupTest, AnAbandonedAttemptsFirstPassEndingAfterANewAttemptIsDropped) {
  open();
  people->personAndListingHeld.hold = true;
  continueSetup();
  ASSERT_EQ(screen(), SetupScreen::ready(true));
  ASSERT_EQ(people->personAndListingHeld.waiting(), 1u) << "the first pass waits at the server";

  // Its session ends; the person starts over and is set up again while that
  // pass still waits.
  run(appSession->signOut());
  run(setup->reopened());
  ASSERT_EQ(screen(), SetupScreen::start(Status::idle));
  // Lifts the hold for new calls without releasing the one that waits, so the new attempt can go
  // ahead while the old pass is still stuck.
  people->personAndListingHeld.hold = false;
  continueSetup();
  ASSERT_EQ(screen(), SetupScreen::ready(true));
  // Taken while the new run is still open, so the only thing that may be added later is its
  // completion. A second line would mean that the old pass had reported too.
  const std::vector<std::string> before = setupReports();

  people->personAndListingHeld.releaseAll();
  drain();
  EXPECT_EQ(screen(), SetupScreen::ready(true)) << "the old pass starts nothing over";
  EXPECT_TRUE(sessions->held);
  // Only the new attempt's own pass, which waited for the old one, ends the run.
  std::vector<std::string> expected = before;
  expected.push_back("run completed");
  EXPECT_EQ(setupReports(), expected);
}

TEST_F(SetupTest, TheAttestationRefusedWhileTheTurnOnRequestIsShown) {
  providerSwitch->on = false;
  people->personAndListings.queueValue(PersonAndListing{ada(), wanting({"A"})});
  server->credentials.queueFailure(
      PasskeyRegistrationError::refused("AttestationValidationError", "UNVERIFIED_DEVICE"));
  // Keeps the refusal back until the request to turn on is showing; otherwise the pass would fail
  // before the test could press the button.
  server->createCalls.hold = true;
  open();
  continueSetup();
  ASSERT_EQ(screen(), SetupScreen::turnOn());

  providerSwitch->turnOnCalls.hold = true;
  providerSwitch->granted = true;
  auto prompting = act([](kavori::Setup& s) { return s.turnOn(); });
  // Lets the pass run into the queued refusal while the system's request is still unanswered. The
  // session is discarded and the final screen appears without waiting for the person.
  server->createCalls.releaseAll();
  drain();
  EXPECT_EQ(screen(), SetupScreen::cannotBeSetUp(Cannot::securityLowered));
  EXPECT_EQ(sessions->announced.back(), SessionEvent::ended(SessionEnd::discarded));

  // The person's late yes changes nothing.
  providerSwitch->turnOnCalls.releaseAll();
  drain();
  ASSERT_TRUE(prompting.isFinished());
  EXPECT_EQ(screen(), SetupScreen::cannotBeSetUp(Cannot::securityLowered));
  // Two steps are open when the refusal arrives, and both are closed as cancelled before the run
  // fails. The late yes adds no line after that.
  EXPECT_EQ(setupReports(),
            (std::vector<std::string>{"run started", "registering started", "registering completed",
                                      "passkey_provider started", "autofill_prompt started",
                                      "passkey_provider cancelled", "autofill_prompt cancelled",
                                      "run failed SetupFailure.securityLowered"}));
}

TEST_F(SetupTest, TurnOnPressedTwiceAsksTheSystemOnce) {
  toTurnOn();
  providerSwitch->turnOnCalls.hold = true;
  auto first = act([](kavori::Setup& s) { return s.turnOn(); });
  auto second = act([](kavori::Setup& s) { return s.turnOn(); });
  // The second press ends at once while the first still waits, so it neither asks again nor queues
  // up behind it.
  EXPECT_TRUE(second.isFinished());
  providerSwitch->turnOnCalls.releaseAll();
  drain();
  EXPECT_EQ(providerSwitch->turnOnAsked, 1);
  EXPECT_EQ(screen(), SetupScreen::turnOnInSystemSettings(false));
  // The request is off the screen now: a retry asks again.
  providerSwitch->turnOnCalls.hold = false;
  run(setup->retryTurnOn());
  EXPECT_EQ(providerSwitch->turnOnAsked, 2);
}

TEST_F(SetupTest, AGrantedSwitchIsAskedAtMostFifteenTimesBeforeReady) {
  // The first pass is still under way throughout.
  people->personAndListingHeld.hold = true;
  toTurnOn();
  providerSwitch->granted = true;
  // Reaching the turn-on screen has already asked the switch, so the questions are counted from
  // here.
  const int asked = providerSwitch->isOnAsked;
  // It never reads as on.
  providerSwitch->isOnAnswers.setFallback([] { return false; });
  auto turning = act([](kavori::Setup& s) { return s.turnOn(); });
  // The first question comes right after the grant, with no pause before it.
  EXPECT_EQ(providerSwitch->isOnAsked - asked, 1);
  // Pause n is followed by question n + 1. With switchChecks at 15, the loop runs 14 pauses, or 28
  // seconds, and ends at question 15. The pause after the loop, at 30 seconds, brings no further
  // question, and the screen goes to ready although the switch never read as on.
  for (int pause = 1; pause < kavori::Setup::switchChecks; ++pause) {
    clock->advance(2);
    EXPECT_EQ(providerSwitch->isOnAsked - asked, pause + 1);
  }
  EXPECT_EQ(screen(), SetupScreen::turnOn()) << "not ready before the last pause";
  clock->advance(2);
  EXPECT_TRUE(turning.isFinished());
  EXPECT_EQ(providerSwitch->isOnAsked - asked, kavori::Setup::switchChecks);
  EXPECT_EQ(screen(), SetupScreen::ready(true));

  // The passkeys are listed with the system once the provider is on: after
  // the pass that runs, with its own listing.
  const std::size_t listings = systemList->requests.size();
  people->personAndListingHeld.releaseAll();
  drain();
  EXPECT_GE(systemList->requests.size(), listings + 1);
  EXPECT_EQ(setupReports().back(), "run completed");
}

TEST_F(SetupTest, ClosedBeforeReadyCancelsTheCeremonyAndAfterItThePassCompletesIt) {
  open();
  sheet->answers.queueValue(std::nullopt);
  continueSetup();
  setup->closed();
  EXPECT_EQ(setupReports(), (std::vector<std::string>{"run started", "run cancelled"}));

  // Ready while the first pass still runs; the window closes; the pass ends.
  diagnostics = std::make_shared<RecordingDiagnostics>();
  fresh();
  open();
  people->personAndListingHeld.hold = true;
  continueSetup();
  ASSERT_EQ(screen(), SetupScreen::ready(true));
  setup->closed();
  // A weak pointer watches the flow without keeping it alive. With the fixture's own pointer
  // cleared below, only work still running can hold it.
  std::weak_ptr<kavori::Setup> closedFlow = setup;
  setup = nullptr;
  EXPECT_FALSE(closedFlow.expired()) << "the wait for the first pass keeps the flow";
  // Closing after ready is no cancel: the run stays open with the registration as its last line
  // until the pass ends.
  EXPECT_EQ(setupReports().back(), "registering completed");
  people->personAndListingHeld.releaseAll();
  drain();
  EXPECT_EQ(setupReports().back(), "run completed");
  // The flow has to go once the pass is over; a task or callback that still held it would leak one
  // flow for each window opened.
  EXPECT_TRUE(closedFlow.expired());
  setup = closedFlow.lock();
  fresh();
}

TEST_F(SetupTest, TheReadyScreenOffersOpeningAtLoginAndDoneRecordsTheChoice) {
  open();
  continueSetup();
  ASSERT_EQ(screen(), SetupScreen::ready(true));
  run(setup->done(true));
  EXPECT_EQ(loginItem->registrations, 1);
  EXPECT_TRUE(milestones->date(SetupMilestone::setupCompleted));

  // A second setup after the first was completed suggests what the login
  // item says.
  loginItem->current = LoginItemStatus::notRegistered;
  fresh();
  open();
  continueSetup();
  EXPECT_EQ(screen(), SetupScreen::ready(false));
}

TEST_F(SetupTest, WithoutAPasswordTheFactIsReported) {
  deviceLock->lock = DeviceLock::missing(std::nullopt);
  open();
  EXPECT_EQ(screen(), SetupScreen::setPassword());
  // Kept in a local so that both iterators of the search come from the same container.
  const auto facts = diagnostics->facts();
  EXPECT_NE(std::find(facts.begin(), facts.end(),
                      DeviceFact::deviceLockMissing(DeviceLockCheckpoint::setup)),
            facts.end());
}

}  // namespace
}  // namespace kavori
