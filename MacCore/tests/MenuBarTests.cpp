/*
 * Checks the menu bar model by driving it over scripted collaborators and reading back what it
 * shows, what it asked of them and how often observers were told. The fixture builds the model on
 * the first call to bar(), so a test sets its flags and scripted state first and then works
 * through bar(). Tests that need an overlap start a coroutine, hold it inside a scripted call,
 * drain the executor and release the call step by step. The count of questions put to the provider
 * switch serves as the count of looks gathered, which is why many tests compare it before and
 * after an action.
 */
#include "MacCore/MenuBar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppCoreFixture.hpp"
#include "AppFoundation/UserDefaultsSetupMilestones.hpp"
#include "MacCore/AppGroupDetailedDiagnosticsStore.hpp"
#include "MacCore/DetailedDiagnostics.hpp"
#include "MacCore/PasskeyAssertionLock.hpp"
#include "MacCore/ThisMac.hpp"
#include "platform/Observation.hpp"
#include "testing/ScriptedAppAttestSupport.hpp"
#include "testing/ScriptedLoginItem.hpp"
#include "testing/ScriptedPasskeyProviderSwitch.hpp"
#include "testing/ScriptedSetupWindow.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestPendingUpdate.hpp"
#include "testing/TestUpdateFeed.hpp"

namespace kavori::testing {
namespace {

using Attention = MenuBarStatus::Attention;

// The catch-up passes as the menu sees them: a state the test sets, and runs
// it can hold.
class ScriptedPasses final : public MenuBarPasses {
 public:
  PasskeyPassState pass() const override { return state; }
  std::optional<Date> lastSynced() const override { return synced; }
  asio::awaitable<void> run() override {
    // Counted before the pause, so a run that is still held already shows in runs.
    ++runs;
    co_await runCalls.pass();
  }
  // Finishes at once and reads neither stream, so nothing reaches the model through watch() in
  // these tests.
  asio::awaitable<void> watch(AsyncStream<std::monostate>, AsyncStream<std::monostate>) override {
    co_return;
  }
  void sessionEnded() override {}

  PasskeyPassState state = PasskeyPassState::idle();
  std::optional<Date> synced;
  int runs = 0;
  HeldCalls runCalls;
};

// Gives values only where the return type demands one; the optional answers are all nullopt.
struct PlainMac final : ThisMac {
  std::string osVersion() const override { return "15.4"; }
  std::optional<std::string> osBuild() const override { return std::nullopt; }
  std::optional<std::string> model() const override { return std::nullopt; }
  std::optional<std::string> language() const override { return std::nullopt; }
  std::optional<std::string> computerName() const override { return std::nullopt; }
  std::string userName() const override { return "ann"; }
  std::optional<std::string> homeDirectory() const override { return std::nullopt; }
};

struct LockedWithAPassword final : LocalAuthenticator {
  asio::awaitable<DeviceLock> deviceLock() override { co_return DeviceLock::present(std::nullopt); }
};

struct RecordingReports final : DetailedDiagnosticsReports {
  std::vector<DiagnosticsReport> sent;
  // Reports are copied in the order they arrive, so a test can tell the opening one from the
  // closing one by index.
  void report(const DiagnosticsReport& report) noexcept override { sent.push_back(report); }
};

// The model over the app core's session, rows, memory and app session, with
// scripted passes, switch, window, login item and update parts. The update
// feed and the reporting destination are left out unless a test asks for
// them before its first use of the model.
class MenuBarTest : public AppCoreTest {
 public:
  MenuBarTest() {
    // Makes the missing parent directories too, so the container exists before bar() hands its
    // path to the assertion lock.
    std::filesystem::create_directories(container);
    // With the switch on from the start, holding a session is enough for a look to come out as
    // ready, and a test turns off only what it is about.
    providerSwitch->on = true;
  }

  // Builds the model once and returns the same one afterwards. The two flags are read only during
  // that first call, and a part not asked for is passed as a null pointer. Even lookAgain() and
  // recordShown() count as a first use, since both go through here.
  MenuBar& bar() {
    if (!bar_) {
      std::shared_ptr<SelfUpdate> selfUpdate;
      std::shared_ptr<UpdateCheck> updateCheck;
      if (withUpdateFeed) {
        selfUpdate = std::make_shared<SelfUpdate>(
            pending, feed, PasskeyAssertionLock::inAppGroupContainer(container), clock,
            io.get_executor());
        updateCheck = std::make_shared<UpdateCheck>(feed, pending, [this] { return clock->now(); });
      }
      std::shared_ptr<DiagnosticsReports> reports;
      if (withDestination) reports = makeReports();
      // The calendar is made anew from timeZone each time the model asks for one, so a test can
      // move the person to another zone after the model is built.
      bar_ = std::make_unique<MenuBar>(
          sessions, memory, providerSwitch, rows, passes, selfUpdate, updateCheck, setup,
          appSession, openAtLogin, diagnostics, reports, [this] { return Calendar(timeZone); },
          io.get_executor());
    }
    return *bar_;
  }

  // Every `shown` published, in order, as a view drawing it hears of them.
  void recordShown() {
    // Registering records nothing by itself, so the value shown before the first change is missing
    // from published. The expected lists therefore begin with the result of the first look that
    // changed something.
    withObservationTracking([this] { (void)bar().shown(); },
                            [this] {
                              // Reads the model again instead of being handed a value. The
                              // expected lists hold only if the handler runs once the new value is
                              // in place.
                              published.push_back(bar().shown());
                              // A tracking covers one change, so it is registered again here;
                              // without this, published would stop at one entry.
                              recordShown();
                            });
  }
  std::vector<MenuBarStatus> publishedStatuses() const {
    std::vector<MenuBarStatus> statuses;
    for (const auto& snapshot : published) statuses.push_back(snapshot.status);
    return statuses;
  }
  // How often a view drawing what `read` reads hears of a change.
  std::shared_ptr<int> changesOf(std::function<void()> read) {
    // Shared because the handlers go on counting after this method has returned.
    auto count = std::make_shared<int>(0);
    track(std::move(read), count);
    return count;
  }

  void lookAgain() { run(bar().lookAgain()); }
  // Puts a key straight into the session store, without the signIn() that other tests go through.
  void holdASession() { sessions->held = SessionKey::mint(false); }

  // The person's time zone, which may change during a run.
  std::string timeZone = "UTC";
  // Members are initialised in the order they are declared, so temp has to stay above container,
  // window above setup, and loginItem above openAtLogin.
  TempDir temp;
  std::filesystem::path container = temp.path() / "groups" / "G";
  std::shared_ptr<ScriptedPasses> passes = std::make_shared<ScriptedPasses>();
  std::shared_ptr<ScriptedPasskeyProviderSwitch> providerSwitch =
      std::make_shared<ScriptedPasskeyProviderSwitch>();
  std::shared_ptr<ScriptedSetupWindow> window = std::make_shared<ScriptedSetupWindow>();
  std::shared_ptr<SetupOpening> setup = std::make_shared<SetupOpening>(window);
  std::shared_ptr<ScriptedLoginItem> loginItem = std::make_shared<ScriptedLoginItem>();
  std::shared_ptr<const OpenAtLogin> openAtLogin = std::make_shared<const OpenAtLogin>(
      loginItem, std::make_shared<UserDefaultsSetupMilestones>(appDefaults),
      [this] { return clock->now(); });
  std::shared_ptr<TestPendingUpdate> pending = std::make_shared<TestPendingUpdate>();
  std::shared_ptr<TestUpdateFeed> feed = std::make_shared<TestUpdateFeed>();
  std::shared_ptr<RecordingReports> destination = std::make_shared<RecordingReports>();
  std::shared_ptr<UserDefaults> reportDefaults = std::make_shared<InMemoryUserDefaults>();
  bool withUpdateFeed = false;
  bool withDestination = false;
  std::vector<MenuBarSnapshot> published;

 private:
  void track(std::function<void()> read, const std::shared_ptr<int>& count) {
    // The handler keeps its own copies of read and count, since it runs after this call has ended
    // and needs both to register itself again.
    withObservationTracking(read, [this, read, count] {
      ++*count;
      track(read, count);
    });
  }

  std::shared_ptr<DiagnosticsReports> makeReports() {
    ReportPorts ports;
    ports.build = ReportedBuild{"org.kavori.app", "1.4.0", "812", DiagnosticsEnvironment::test};
    ports.deviceIds = deviceIds;
    // The same login item that openAtLogin works on, so a report and the switch draw on one state.
    ports.loginItem = loginItem;
    ports.keys = keys;
    ports.authenticator = std::make_shared<LockedWithAPassword>();
    ports.appAttest = std::make_shared<ScriptedAppAttestSupport>();
    ports.mac = std::make_shared<PlainMac>();
    DetailedDiagnostics detailed(
        std::make_shared<AppGroupDetailedDiagnosticsStore>(reportDefaults),
        [this] { return clock->now(); }, random);
    return std::make_shared<DiagnosticsReports>(std::move(detailed), std::move(ports), destination);
  }

  // Declared last so that it is destroyed first, while the members its callbacks reach through
  // this are still alive.
  std::unique_ptr<MenuBar> bar_;
};

TEST_F(MenuBarTest, QuickLooksGatherOneAfterAnotherAndPublishInCallOrder) {
  holdASession();
  // One answer for each look: off, on, off. Each differs from the one before, so each look has
  // something to publish and the order can be read from the statuses.
  providerSwitch->isOnAnswers.queueValue(false);
  providerSwitch->isOnAnswers.queueValue(true);
  providerSwitch->isOnAnswers.queueValue(false);
  // Stops each look inside its question to the switch, which lets the test see how many looks are
  // gathering at once.
  providerSwitch->isOnCalls.hold = true;
  recordShown();

  MenuBar& model = bar();
  auto first = start([&model] { return model.lookAgain(); });
  auto second = start([&model] { return model.lookAgain(); });
  auto third = start([&model] { return model.lookAgain(); });
  drain();
  // Only the first look gathers; the others wait for the one before them.
  EXPECT_EQ(providerSwitch->isOnCalls.waiting(), 1u);

  // Lets the first look finish and the second begin, so the number waiting goes from one to none
  // and back to one.
  providerSwitch->isOnCalls.releaseOne();
  drain();
  EXPECT_TRUE(first.isFinished());
  EXPECT_FALSE(second.isFinished());
  EXPECT_EQ(publishedStatuses(),
            std::vector<MenuBarStatus>{MenuBarStatus::needsAttention(Attention::providerOff)});
  EXPECT_EQ(providerSwitch->isOnCalls.waiting(), 1u);

  providerSwitch->isOnCalls.releaseOne();
  drain();
  EXPECT_TRUE(second.isFinished());
  EXPECT_FALSE(third.isFinished());
  providerSwitch->isOnCalls.releaseOne();
  drain();
  EXPECT_TRUE(third.isFinished());

  // The third status equals the first and is still published, because it differs from the second,
  // which was showing at the time.
  EXPECT_EQ(publishedStatuses(),
            (std::vector<MenuBarStatus>{MenuBarStatus::needsAttention(Attention::providerOff),
                                        MenuBarStatus::ready(),
                                        MenuBarStatus::needsAttention(Attention::providerOff)}));
  EXPECT_EQ(bar().shown().status, MenuBarStatus::needsAttention(Attention::providerOff));
  // Three calls gave three questions, so waiting looks are not merged into one.
  EXPECT_EQ(providerSwitch->isOnAsked, 3);
}

TEST_F(MenuBarTest, ACancelledCallerLeavesItsLookToFinishAndTheNextOneWaitsForIt) {
  holdASession();
  providerSwitch->isOnCalls.hold = true;
  MenuBar& model = bar();
  auto cancelled = start([&model] { return model.lookAgain(); });
  drain();
  // Cancels only the caller. The look it began stays held in the switch and is the one still
  // waiting below.
  cancelled.cancel();
  drain();
  auto next = start([&model] { return model.lookAgain(); });
  drain();
  EXPECT_EQ(providerSwitch->isOnCalls.waiting(), 1u);  // the next has not begun
  providerSwitch->isOnCalls.releaseOne();
  drain();
  // The next look is held at this point, so the ready status can only come from the look whose
  // caller was cancelled.
  EXPECT_EQ(bar().shown().status, MenuBarStatus::ready());
  providerSwitch->isOnCalls.releaseOne();
  drain();
  EXPECT_TRUE(next.isFinished());
  EXPECT_EQ(providerSwitch->isOnAsked, 2);
}

TEST_F(MenuBarTest, AnEqualLookNotifiesNoOne) {
  holdASession();
  recordShown();
  const auto switchChanges = changesOf([this] { (void)bar().detailedDiagnostics(); });

  // The first look changes what was shown before any look, and the two after it find the same
  // state and publish nothing, which leaves one entry.
  lookAgain();
  lookAgain();
  lookAgain();
  EXPECT_EQ(published.size(), 1u);
  EXPECT_EQ(published.front().status, MenuBarStatus::ready());
  EXPECT_EQ(bar().shown().emptyList, EmptyList::waitingForFirstOrbadge);
  EXPECT_EQ(*switchChanges, 0);  // notOffered throughout

  // A real change after the equal looks is still heard, which shows that the tracking was live
  // while it stayed silent.
  providerSwitch->on = false;
  lookAgain();
  EXPECT_EQ(published.size(), 2u);
}

struct FixCase {
  // Becomes part of the test's name, so it must be unique in the suite and use only characters
  // GoogleTest accepts there.
  std::string name;
  // Runs before the model is built, so it may still change anything the model is given.
  std::function<void(MenuBarTest&)> arrange;
  int windowOpenings;
  int settingsOpened;
  int installs;
  // Whether the fix is followed by exactly one more look.
  bool looksAgain;
};

class MenuBarFixTest : public MenuBarTest, public ::testing::WithParamInterface<FixCase> {};

TEST_P(MenuBarFixTest, TheNoticesFixGoesWhereItsStatusSays) {
  const FixCase& c = GetParam();
  // Set for every case, since the model is built in the look below and could not gain a feed
  // later.
  withUpdateFeed = true;
  c.arrange(*this);
  lookAgain();
  // Taken after the first look, so the comparison at the end counts only what the fix itself
  // asked.
  const int asked = providerSwitch->isOnAsked;
  run(bar().fix());
  drain();
  EXPECT_EQ(window->openings, c.windowOpenings);
  EXPECT_EQ(providerSwitch->settingsOpened, c.settingsOpened);
  EXPECT_EQ(pending->installs, c.installs);
  EXPECT_EQ(providerSwitch->isOnAsked, asked + (c.looksAgain ? 1 : 0));
}

// Each case leaves one thing wanting, and the last leaves nothing. For a waiting update the
// session is held and the switch is on, so the fix opens no window or settings, installs once and
// looks once more: 0, 0, 1, true.
INSTANTIATE_TEST_SUITE_P(
    ByStatus, MenuBarFixTest,
    ::testing::Values(FixCase{"notSetUpOpensTheSetupWindow", [](MenuBarTest&) {}, 1, 0, 0, true},
                      FixCase{"anEndedSessionOpensTheSetupWindow",
                              [](MenuBarTest& t) { t.memory->write(SetupState::sessionEnded); }, 1,
                              0, 0, true},
                      FixCase{"theProviderOffOpensTheSystemSettings",
                              [](MenuBarTest& t) {
                                // Without a session the status would ask for setup, as in the
                                // first case, so one is held to leave the switch as the only
                                // matter.
                                t.holdASession();
                                t.providerSwitch->on = false;
                              },
                              0, 1, 0, true},
                      FixCase{"aWaitingUpdateIsInstalled",
                              [](MenuBarTest& t) {
                                t.holdASession();
                                t.pending->ready.set(true);
                              },
                              0, 0, 1, true},
                      FixCase{"readyDoesNothingAndDoesNotLook",
                              [](MenuBarTest& t) { t.holdASession(); }, 0, 0, 0, false}),
    [](const ::testing::TestParamInfo<FixCase>& info) { return info.param.name; });

TEST_F(MenuBarTest, AFixWhileTheSetupWindowIsOpeningOnlyLooksAgain) {
  // The first of three questions to the switch. The second comes from the fix that finds the
  // window already opening, and the third from the held fix once its window call is released.
  lookAgain();
  window->calls.hold = true;
  MenuBar& model = bar();
  auto opening = start([&model] { return model.fix(); });
  drain();
  // Returns while the first fix is still held, so the second does not wait for the window.
  run(bar().fix());
  EXPECT_EQ(window->openings, 1);
  EXPECT_EQ(providerSwitch->isOnAsked, 2);
  window->calls.releaseAll();
  drain();
  EXPECT_TRUE(opening.isFinished());
  EXPECT_EQ(providerSwitch->isOnAsked, 3);
}

TEST_F(MenuBarTest, AFailedFixStillLooksAgainAndFailsNoOne) {
  holdASession();
  providerSwitch->on = false;
  // The scripted switch counts the attempt even though it fails, so settingsOpened is still one
  // below.
  providerSwitch->openFailure = std::make_exception_ptr(std::runtime_error("no settings"));
  lookAgain();
  run(bar().fix());
  EXPECT_EQ(providerSwitch->settingsOpened, 1);
  // One question from the look above and one from the fix, which goes on to its look after the
  // failure.
  EXPECT_EQ(providerSwitch->isOnAsked, 2);
}

TEST_F(MenuBarTest, ARestartWhileASignInIsAnsweredInstallsNothing) {
  withUpdateFeed = true;
  holdASession();
  pending->ready.set(true);
  lookAgain();
  const std::optional<UpdateLine> before = bar().updateLine();
  {
    // A separate lock object over the same container keeps the model from installing, so the
    // exclusion works through the container and not through a shared object. The hold lasts until
    // the end of this block.
    const auto answering = PasskeyAssertionLock::inAppGroupContainer(container).hold();
    // Both ways to an install are tried under the hold, the notice's fix and the direct restart.
    run(bar().fix());
    bar().updateAndRestart();
  }
  EXPECT_EQ(pending->installs, 0);
  EXPECT_EQ(bar().updateLine(), before);
  // The same call now goes through, so the earlier refusal left nothing behind that blocks a later
  // try.
  bar().updateAndRestart();
  EXPECT_EQ(pending->installs, 1);
  EXPECT_EQ(bar().updateLine(), UpdateLine::restarting);
}

TEST_F(MenuBarTest, TryAgainKeepsTheFailedListUpForTheWholeRetry) {
  holdASession();
  passes->state = PasskeyPassState::notListed();
  lookAgain();
  ASSERT_EQ(bar().emptyList(), EmptyList::couldNotLoad);

  // Set after the first look and before the retry, so the retry stops inside its run and the
  // states in between can be examined.
  passes->runCalls.hold = true;
  MenuBar& model = bar();
  auto retry = start([&model] { return model.tryAgain(); });
  drain();
  EXPECT_TRUE(bar().retrying());
  // The pass lists; the run loop's look in between has no reason to give.
  passes->state = PasskeyPassState::listing();
  lookAgain();
  // The two readings part here: the snapshot holds what the latest look found, while emptyList()
  // keeps the failure up as long as the retry runs. A view drawing the snapshot's value would lose
  // the message halfway.
  EXPECT_EQ(bar().shown().emptyList, std::nullopt);
  EXPECT_EQ(bar().emptyList(), EmptyList::couldNotLoad);

  // One retry at a time: the second returns at once and runs nothing.
  run(bar().tryAgain());
  EXPECT_EQ(passes->runs, 1);
  EXPECT_TRUE(bar().retrying());

  // Changed before the run is released, because what the retry shows at its end comes from this
  // state and the test makes no look of its own afterwards.
  passes->state = PasskeyPassState::idle();
  passes->runCalls.releaseAll();
  drain();
  EXPECT_TRUE(retry.isFinished());
  EXPECT_FALSE(bar().retrying());
  EXPECT_EQ(bar().emptyList(), EmptyList::waitingForFirstOrbadge);
}

TEST_F(MenuBarTest, WithoutADestinationDetailedDiagnosticsCannotBeTurnedOn) {
  holdASession();
  lookAgain();
  const auto switchChanges = changesOf([this] { (void)bar().detailedDiagnostics(); });
  const int asked = providerSwitch->isOnAsked;

  // withDestination was left false, so the model holds no reports, and both calls return without
  // changing or sending anything.
  run(bar().turnDetailedDiagnostics(true));
  run(bar().sendDueReports());
  EXPECT_EQ(bar().detailedDiagnostics(), DetailedDiagnosticsSwitch::notOffered());
  EXPECT_EQ(*switchChanges, 0);
  EXPECT_EQ(providerSwitch->isOnAsked, asked);  // no look was gathered
}

TEST_F(MenuBarTest, TurningDetailedDiagnosticsOnAndOffSendsEachReportWithAFreshLook) {
  withDestination = true;
  holdASession();
  lookAgain();
  EXPECT_EQ(bar().detailedDiagnostics(), DetailedDiagnosticsSwitch::turnedOff());
  const int asked = providerSwitch->isOnAsked;

  run(bar().turnDetailedDiagnostics(true));
  // Checks only which alternative is held, since the turned-on value also carries the day the
  // period ends.
  EXPECT_TRUE(std::holds_alternative<DetailedDiagnosticsSwitch::TurnedOn>(
      bar().detailedDiagnostics().value));
  ASSERT_EQ(destination->sent.size(), 1u);
  EXPECT_EQ(destination->sent[0].moment, ReportMoment::opening);
  // The one extra question is the look gathered for the opening report.
  EXPECT_EQ(providerSwitch->isOnAsked, asked + 1);

  run(bar().turnDetailedDiagnostics(false));
  EXPECT_EQ(bar().detailedDiagnostics(), DetailedDiagnosticsSwitch::turnedOff());
  // Turning the switch off sends a last report of its own, so the count goes from one to two
  // before nothing more is due.
  ASSERT_EQ(destination->sent.size(), 2u);
  EXPECT_EQ(destination->sent[1].moment, ReportMoment::closing);
  // Nothing more is due.
  run(bar().sendDueReports());
  EXPECT_EQ(destination->sent.size(), 2u);
}

TEST_F(MenuBarTest, TheSwitchTellsTheEndsDayInTheTimeZoneOfTheMomentItIsShown) {
  withDestination = true;
  holdASession();
  run(bar().turnDetailedDiagnostics(true));
  const auto endsOn = [this] {
    // std::get throws if the switch is not turned on, so this may be called only after turning it
    // on.
    return std::get<DetailedDiagnosticsSwitch::TurnedOn>(bar().detailedDiagnostics().value).endsOn;
  };
  ASSERT_EQ(endsOn(), DetailedDiagnosticsSwitch::EndsOn::tomorrow);

  // 13:00 UTC, when the period ends at midnight UTC: tomorrow there. The
  // person flies on to Kiritimati, where it is 03:00 of the day it ends.
  clock->advance(13 * 3600);
  lookAgain();
  EXPECT_EQ(endsOn(), DetailedDiagnosticsSwitch::EndsOn::tomorrow);
  // The clock stays where it is, so the changed answer comes from the zone alone. Kiritimati is 14
  // hours ahead of UTC: 13:00 plus 14 hours is 27:00, which is 03:00 on the next day.
  timeZone = "Pacific/Kiritimati";
  lookAgain();
  EXPECT_EQ(endsOn(), DetailedDiagnosticsSwitch::EndsOn::today);
}

TEST_F(MenuBarTest, OpeningThePopoverWhileAPassRunsLooksTwiceWithoutASecondPass) {
  holdASession();
  loginItem->current = LoginItemStatus::registered;
  // Keeps the first opening inside its pass, between its look before the run and its look after
  // it.
  passes->runCalls.hold = true;
  MenuBar& model = bar();
  auto first = start([&model] { return model.popoverOpened(); });
  drain();
  // The login item and the first look are already shown while the pass is held, so the popover
  // does not wait for the pass to fill in.
  EXPECT_EQ(bar().openAtLogin(), LoginItemStatus::registered);
  EXPECT_EQ(providerSwitch->isOnAsked, 1);
  EXPECT_EQ(bar().updateLine(), std::nullopt);  // no update feed

  // The second opening's run returns at once while the first pass runs.
  passes->runCalls.hold = false;
  run(bar().popoverOpened());
  // One question from the first opening, then two from the second, before and after its run. The
  // first opening's closing look makes the fourth below.
  EXPECT_EQ(providerSwitch->isOnAsked, 3);
  EXPECT_FALSE(first.isFinished());
  passes->runCalls.releaseAll();
  drain();
  EXPECT_TRUE(first.isFinished());
  EXPECT_EQ(providerSwitch->isOnAsked, 4);
}

TEST_F(MenuBarTest, RowsThatCannotBeReadReportTheHomeLoadFactOnce) {
  holdASession();
  rows->readFailure = std::make_exception_ptr(std::runtime_error("unreadable"));
  lookAgain();
  lookAgain();
  const auto homeLoad = [this] {
    const std::vector<DeviceFact> facts = diagnostics->facts();
    // Counts the facts of this one kind, so others the model may note do not disturb the number.
    return std::count_if(facts.begin(), facts.end(), [](const DeviceFact& fact) {
      return std::holds_alternative<DeviceFact::HomeLoadFailed>(fact.value);
    });
  };
  EXPECT_EQ(homeLoad(), 1) << "once, when the list first shows it could not load";
  rows->readFailure = nullptr;
  // A look that reads the rows again ends the failure, so the next failure counts as new. The
  // sequence fail, fail, read, fail gives two facts, not three.
  lookAgain();
  rows->readFailure = std::make_exception_ptr(std::runtime_error("unreadable"));
  lookAgain();
  EXPECT_EQ(homeLoad(), 2);
}

TEST_F(MenuBarTest, ARefreshEndsTheSessionTheExtensionNotedAsRejected) {
  signIn();
  // The note names the session by its key's thumbprint, so the sign-in has to come first.
  rejectedNote.leave(heldThumbprint());
  run(bar().refresh());
  EXPECT_FALSE(sessions->held);
  // The note is used up along with the session it named.
  EXPECT_EQ(rejectedNote.session(), std::nullopt);
  EXPECT_EQ(bar().shown().session, SessionRead::absent()) << "and the look after it shows it";
}

TEST_F(MenuBarTest, OpeningThePopoverLooksForAnUpdate) {
  // Must come before bar() is first called; otherwise the model would have no update check to ask.
  withUpdateFeed = true;
  holdASession();
  run(bar().popoverOpened());
  EXPECT_EQ(feed->checksAsked, 1);
}

TEST_F(MenuBarTest, TheOpenAtLoginSwitchShowsWhatTheLoginItemAllowed) {
  loginItem->registerFailure = std::make_exception_ptr(std::runtime_error("refused"));
  // The failure does not reach the caller and shows as a status instead. No look is made in this
  // test, so the switch is brought up to date by the call itself.
  run(bar().setOpenAtLogin(true));
  EXPECT_EQ(bar().openAtLogin(), LoginItemStatus::notAllowed);
  loginItem->registerFailure = nullptr;
  // A refusal is not final: the same request succeeds once the login item allows it.
  run(bar().setOpenAtLogin(true));
  EXPECT_EQ(bar().openAtLogin(), LoginItemStatus::registered);
  run(bar().setOpenAtLogin(false));
  EXPECT_EQ(bar().openAtLogin(), LoginItemStatus::notRegistered);
}

TEST_F(MenuBarTest, SigningOutShowsTheSessionAbsentAndTheRememberedSetupState) {
  signIn();
  // Remembered while a session is still held. The held session is what shows first, and the
  // remembered state comes through only after signing out, which also refreshes the snapshot
  // without a look from the test.
  memory->write(SetupState::sessionEnded);
  lookAgain();
  EXPECT_TRUE(bar().shown().session.isHeld());
  run(bar().signOut());
  EXPECT_EQ(bar().shown().session, SessionRead::absent());
  EXPECT_EQ(bar().shown().status, MenuBarStatus::needsAttention(Attention::sessionEnded));
  EXPECT_EQ(bar().linkedPerson(), std::nullopt);
}

}  // namespace
}  // namespace kavori::testing
