/*
 * Checks the small parts of setup one at a time: the stored state texts, the requirements check,
 * the pause, the run's report and the guard on opening the window. Asynchronous parts run as tasks
 * on a local io_context, and where time matters a manual clock moves it, so no test really waits.
 * Scripted doubles count how often they are asked, which lets the tests check the order of
 * questions as well as the answers. The run tests read the recorded outcomes as a list of texts,
 * where order and number both matter.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacCore/Pause.hpp"
#include "MacCore/SetupFailure.hpp"
#include "MacCore/SetupOpening.hpp"
#include "MacCore/SetupRequirements.hpp"
#include "MacCore/SetupRun.hpp"
#include "MacCore/SetupSessionEnded.hpp"
#include "MacCore/SetupState.hpp"
#include "MacCore/SignInRefusal.hpp"
#include "testing/Async.hpp"
#include "testing/FixedDeviceLock.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/ManualClock.hpp"
#include "testing/RecordingDiagnostics.hpp"
#include "testing/ScriptedAppAttestSupport.hpp"
#include "testing/ScriptedSetupWindow.hpp"

namespace kavori {
namespace {

using namespace kavori::testing;

TEST(SetupStateTest, RawValuesAreTheStoredTexts) {
  struct Case {
    const char* raw;
    std::optional<SetupState> state;
  };
  const Case cases[] = {
      {"notSetUp", SetupState::notSetUp},
      {"setUp", SetupState::setUp},
      {"sessionLost", SetupState::sessionEnded},
      // The case name is no stored text, nor is another letter case.
      {"sessionEnded", std::nullopt},
      {"setup", std::nullopt},
      {"", std::nullopt},
  };
  // Rows with a state are checked in both directions; rows with nullopt have no state to turn back
  // into a text.
  for (const auto& c : cases) {
    EXPECT_EQ(setupState(c.raw), c.state) << c.raw;
    if (c.state) {
      EXPECT_EQ(rawValue(*c.state), c.raw);
    }
  }
}

TEST(SetupRequirementsTest, TheFirstUnmetRequirement) {
  // The lambdas capture nothing, so they convert to the plain function pointers that Script holds.
  const auto yes = [](ScriptedAppAttestSupport& s) { s.answers.queueValue(true); };
  const auto no = [](ScriptedAppAttestSupport& s) { s.answers.queueValue(false); };
  const DeviceLock present = DeviceLock::present(BiometricKind::touchID);
  const DeviceLock missing = DeviceLock::missing(BiometricKind::touchID);
  using Unmet = SetupRequirements::Unmet;
  using Script = std::vector<void (*)(ScriptedAppAttestSupport&)>;

  // The three counts pin the order of the check. App Attest is asked first, and a no leads to one
  // pause and one more question. The lock is asked only if App Attest did not fail, so "App Attest
  // missing" expects 2 questions, 1 pause and 0 lock asks.
  struct Case {
    const char* name;
    MacAttestation attestation;
    Script appAttest;
    DeviceLock lock;
    std::optional<Unmet> unmet;
    int appAttestAsked;
    int pauses;
    int lockAsked;
  };
  const Case cases[] = {
      {"attested, all there", MacAttestation::appAttest(), {yes}, present, std::nullopt, 1, 0, 1},
      {"attested, no lock",
       MacAttestation::appAttest(),
       {yes},
       missing,
       Unmet::deviceLock,
       1,
       0,
       1},
      {"App Attest late, then there",
       MacAttestation::appAttest(),
       {no, yes},
       present,
       std::nullopt,
       2,
       1,
       1},
      {"App Attest late, no lock",
       MacAttestation::appAttest(),
       {no, yes},
       missing,
       Unmet::deviceLock,
       2,
       1,
       1},
      {"App Attest missing",
       MacAttestation::appAttest(),
       {no, no},
       present,
       Unmet::appAttest,
       2,
       1,
       0},
      {"App Attest and lock missing",
       MacAttestation::appAttest(),
       {no, no},
       missing,
       Unmet::appAttest,
       2,
       1,
       0},
      {"unattested, lock there", MacAttestation::on(26), {}, present, std::nullopt, 0, 0, 1},
      {"unattested, no lock", MacAttestation::on(26), {}, missing, Unmet::deviceLock, 0, 0, 1},
  };
  // Everything is built anew for each row, since the counts are compared as totals and would
  // otherwise add up over the rows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    const auto appAttest = std::make_shared<ScriptedAppAttestSupport>();
    appAttest->supported = false;  // a question beyond the script says no
    for (const auto& answer : c.appAttest) answer(*appAttest);
    const auto authenticator = std::make_shared<FixedDeviceLock>();
    authenticator->lock = c.lock;
    int pauses = 0;
    // This pause counts its calls and returns at once, so no clock is needed here; the real
    // spacing has a test of its own.
    const SetupRequirements requirements(appAttest, c.attestation, authenticator,
                                         [&pauses]() -> asio::awaitable<void> {
                                           ++pauses;
                                           co_return;
                                         });

    EXPECT_EQ(runAsync(io, requirements.unmet()), c.unmet);
    EXPECT_EQ(appAttest->asked, c.appAttestAsked);
    EXPECT_EQ(pauses, c.pauses);
    EXPECT_EQ(authenticator->asks, c.lockAsked);
  }
}

TEST(SetupRequirementsTest, AppAttestIsAskedAgainOnlyAfterThePause) {
  asio::io_context io;
  const auto clock = std::make_shared<ManualClock>(io);
  const auto appAttest = std::make_shared<ScriptedAppAttestSupport>();
  // Only the first answer is scripted. The second question falls back to the double's default,
  // which has to be yes for the check to end with nothing unmet.
  appAttest->answers.queueValue(false);
  const SetupRequirements requirements(appAttest, MacAttestation::appAttest(),
                                       std::make_shared<FixedDeviceLock>(), pauseOn(clock, 2));
  auto check = Task<std::optional<SetupRequirements::Unmet>>::spawn(
      io.get_executor(), [&] { return requirements.unmet(); });
  // Runs the check up to its pause, so that the wait is already on the clock before time moves.
  clock->drain();
  EXPECT_EQ(appAttest->asked, 1);
  // 1.9 seconds is just short of the 2 second pause; the 0.1 that follows reaches it exactly and
  // brings the second question.
  clock->advance(1.9);
  EXPECT_EQ(appAttest->asked, 1);
  clock->advance(0.1);
  EXPECT_EQ(appAttest->asked, 2);
  EXPECT_EQ(runAsync(io, check.value()), std::nullopt);
}

TEST(PauseTest, EndsAfterItsTimeOrEarlyAndQuietlyWhenCancelled) {
  asio::io_context io;
  const auto clock = std::make_shared<ManualClock>(io);
  const Pause pause = pauseOn(clock, 2);

  auto waited = Task<void>::spawn(io.get_executor(), [&] { return pause(); });
  clock->drain();
  clock->advance(1);
  EXPECT_FALSE(waited.isFinished());
  clock->advance(1);
  EXPECT_TRUE(waited.isFinished());
  EXPECT_NO_THROW(runAsync(io, waited.value()));

  auto cancelled = Task<void>::spawn(io.get_executor(), [&] { return pause(); });
  // The pause must have begun before the cancel, or the test would cancel a task that is not yet
  // waiting.
  clock->drain();
  cancelled.cancel();
  clock->drain();
  EXPECT_TRUE(cancelled.isFinished()) << "no time passed";
  // A cancelled pause ends like one that ran its time. Code that awaits it therefore gets no
  // exception and cannot tell the two apart from the result.
  EXPECT_NO_THROW(runAsync(io, cancelled.value()));
}

// Members are initialised in the order they are declared, and run takes both diagnostics and io's
// executor, so it has to stay last.
class SetupRunTest : public ::testing::Test {
 protected:
  std::vector<std::string> outcomes() const { return describe(diagnostics->outcomes()); }

  asio::io_context io;
  std::shared_ptr<RecordingDiagnostics> diagnostics = std::make_shared<RecordingDiagnostics>();
  SetupRun run{diagnostics, std::make_shared<FixedRandom>(), io.get_executor()};
};

TEST_F(SetupRunTest, CompletesOnceBothThePassAndTheReadyScreenAreDoneInEitherOrder) {
  // The ready screen first: open until the pass ends.
  run.open();
  run.passHandedOver();
  run.reachReady();
  // The run needs both halves. With the ready screen reached but the pass still out, only the
  // start is on record; passDone then completes the run, drops the report and clears both flags.
  EXPECT_TRUE(run.readyReached());
  EXPECT_EQ(outcomes(), (std::vector<std::string>{"run started"}));
  run.passDone();
  EXPECT_EQ(outcomes(), (std::vector<std::string>{"run started", "run completed"}));
  EXPECT_EQ(run.report(), nullptr);
  EXPECT_FALSE(run.passUnderWay());
  EXPECT_FALSE(run.readyReached());

  // The pass first: open until the ready screen.
  run.open();
  run.passHandedOver();
  run.passDone();
  EXPECT_NE(run.report(), nullptr);
  // Three outcomes are the two of the first run plus the start of the second, so the pass alone
  // has not completed it.
  EXPECT_EQ(outcomes().size(), 3u);
  run.reachReady();
  EXPECT_EQ(outcomes(), (std::vector<std::string>{"run started", "run completed", "run started",
                                                  "run completed"}));
  // Outcomes 0 and 2 are the two starts; differing run values show that opening after a completed
  // run makes a new report.
  EXPECT_NE(diagnostics->outcomes()[0].run, diagnostics->outcomes()[2].run);
  EXPECT_EQ(diagnostics->outcomes()[0].ceremony, Ceremony::setup);

  // Ended: later calls only change the flags.
  run.passHandedOver();
  run.reachReady();
  run.passDone();
  run.failed(SetupFailure::securityLowered());
  run.cancelled();
  EXPECT_EQ(outcomes().size(), 4u);
}

// A run ends in one of three ways here: an ordinary error is reported as failed, a SignInRefusal
// as refused, and the closing window as cancelled. After each of them the next open starts a new
// report.
TEST_F(SetupRunTest, AnOpenReportIsReusedAndEndedOnceByAFailureOrTheWindow) {
  run.open();
  run.open();  // a sign-in that was cancelled goes on under the same report
  run.passHandedOver();
  run.reachReady();
  run.failed(SetupSessionEnded());
  EXPECT_FALSE(run.passUnderWay());
  EXPECT_FALSE(run.readyReached());
  run.passDone();  // finds no report: nothing more is reported
  EXPECT_EQ(outcomes(), (std::vector<std::string>{"run started", "run failed SetupSessionEnded"}));

  run.open();
  run.failed(SetupFailure::securityLowered());
  run.open();
  run.failed(std::make_exception_ptr(SignInRefusal::credentialNotAccepted()));
  run.open();
  run.cancelled();
  EXPECT_EQ(outcomes(),
            (std::vector<std::string>{"run started", "run failed SetupSessionEnded", "run started",
                                      "run failed SetupFailure.securityLowered", "run started",
                                      "run refused SignInRefusal.credentialNotAccepted",
                                      "run started", "run cancelled"}));
}

TEST_F(SetupRunTest, AStepUnderWayKeepsItsReportWhenTheRunEndsIt) {
  run.open();
  // Cancelling makes the run let go of its report, so the step works through this shared pointer
  // and can still finish on it.
  const std::shared_ptr<CeremonyReport> report = run.report();
  HeldCalls registering;
  registering.hold = true;
  auto step = Task<void>::spawn(io.get_executor(), [&]() -> asio::awaitable<void> {
    auto body = [&registering]() -> asio::awaitable<void> { co_await registering.pass(); };
    co_await report->step(CeremonyStep::registering, body);
  });
  drain(io);
  // The step is still held, so the cancel has to close it first: "registering cancelled" comes
  // before "run cancelled". The release afterwards lets the step's body end normally, yet adds no
  // "completed" for a step already closed.
  run.cancelled();
  registering.releaseAll();
  runAsync(io, step.value());
  EXPECT_EQ(outcomes(), (std::vector<std::string>{"run started", "registering started",
                                                  "registering cancelled", "run cancelled"}));
}

// The guard covers only the time an opening is in progress. A second call in that time is dropped,
// not queued, while a call after it reaches the window again.
TEST(SetupOpeningTest, ASecondOpeningWhileTheFirstRunsOpensNothing) {
  asio::io_context io;
  const auto window = std::make_shared<ScriptedSetupWindow>();
  window->calls.hold = true;
  SetupOpening opening(window);

  auto first = Task<void>::spawn(io.get_executor(), [&] { return opening.open(); });
  drain(io);
  EXPECT_TRUE(opening.isOpening());
  auto second = Task<void>::spawn(io.get_executor(), [&] { return opening.open(); });
  drain(io);
  EXPECT_TRUE(second.isFinished()) << "returns at once, without waiting for the first";
  EXPECT_EQ(window->openings, 1);

  window->calls.releaseAll();
  runAsync(io, first.value());
  EXPECT_FALSE(opening.isOpening());
  EXPECT_TRUE(window->visible);

  // Once it is open, an opening brings it forward.
  window->calls.hold = false;
  runAsync(io, opening.open());
  EXPECT_EQ(window->openings, 2);
  EXPECT_EQ(window->broughtForward, 1);
}

TEST(SetupOpeningTest, AFailedOpeningLiftsTheGuard) {
  class FailingWindow final : public SetupWindow {
   public:
    bool isVisible() const override { return false; }
    asio::awaitable<void> open() override {
      ++openings;
      throw CancellationError();
      // Never reached, but a co_return makes this function a coroutine, so the error is thrown
      // when it is awaited and not when it is called.
      co_return;
    }
    int openings = 0;
  };
  asio::io_context io;
  const auto window = std::make_shared<FailingWindow>();
  SetupOpening opening(window);
  EXPECT_THROW(runAsync(io, opening.open()), CancellationError);
  EXPECT_FALSE(opening.isOpening());
  // The second attempt has to throw as well: with the guard still up it would return quietly and
  // openings would stay at 1.
  EXPECT_THROW(runAsync(io, opening.open()), CancellationError);
  EXPECT_EQ(window->openings, 2);
}

}  // namespace
}  // namespace kavori
