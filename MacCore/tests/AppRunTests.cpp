/*
 * Checks what the app does when it is opened and while it runs, on doubles and a clock moved by
 * hand. The fixture builds one AppRun over a noting menu bar, a scripted setup window, the session
 * parts of the base fixture and two wake-up streams. A test puts the doubles into a state, starts
 * an opening or the whole loop, and drains the executor so that what is ready has run. It then
 * reads the shared journal for the order of calls, or the uptimes the menu bar noted. A double's
 * call can be held back to see what the rest does meanwhile.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppCoreFixture.hpp"
#include "MacCore/AppRun.hpp"
#include "MacCore/ProviderStartNote.hpp"
#include "MacCore/SetupOpening.hpp"
#include "testing/ScriptedSetupWindow.hpp"

namespace kavori {
namespace {

using namespace kavori::testing;

// The menu-bar model as the run loop sees it: each call is noted at the
// uptime it came, and a refresh ends a noted session first, as the model's
// does.
class RecordingMenuBar final : public RunLoopMenuBar {
 public:
  RecordingMenuBar(std::shared_ptr<Clock> clock, std::shared_ptr<AppSession> appSession,
                   Journal* journal)
      : clock_(std::move(clock)), appSession_(std::move(appSession)), journal_(journal) {}

  // The uptime and the journal entry are noted before the session is ended, so "menu" stands ahead
  // of anything that the ending itself journals.
  asio::awaitable<void> refresh() override {
    refreshes.push_back(clock_->uptime());
    journal_->push_back("menu");
    co_await appSession_->endRejectedSession();
  }
  asio::awaitable<void> sendDueReports() override {
    reports.push_back(clock_->uptime());
    co_return;
  }

  std::vector<TimeInterval> refreshes;
  std::vector<TimeInterval> reports;

 private:
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<AppSession> appSession_;
  Journal* journal_;
};

class AppRunTest : public AppCoreTest {
 public:
  AppRunTest() {
    // Both streams buffer just the newest element, so several signals sent before the loop takes
    // one count as a single signal.
    auto [signs, signsIn] = AsyncStream<std::monostate>::make(StreamBuffering::newest(1));
    answer = signsIn;
    auto [wakes, wakesIn] = AsyncStream<std::monostate>::make(StreamBuffering::newest(1));
    wake = wakesIn;
    appRun = std::make_unique<AppRun>(menuBar, opening, sessions, appSession,
                                      ProviderStartNote(appGroup), catchUp, signs, wakes, clock,
                                      io.get_executor());
  }
  // The loop works on members of this fixture, so one still running is cancelled and drained to
  // its end before they are destroyed.
  ~AppRunTest() override {
    if (running) {
      running.cancel();
      drain();
    }
  }

  // Dates the note back from the clock's present time. A negative age gives a note from the
  // future: -5 leaves one dated five seconds ahead.
  void leaveStartNote(TimeInterval ago) {
    ProviderStartNote(appGroup).leave(clock->now().addingTimeInterval(-ago));
  }
  // Looks at the stored value under the note's key, so that the check itself does not take the
  // note.
  bool startNoteLeft() const {
    return appGroup->object(std::string(ProviderStartNote::key)).has_value();
  }
  void opened(AppStart start) { run(appRun->opened(start)); }
  int count(const std::string& call) const {
    return static_cast<int>(std::count(journal.begin(), journal.end(), call));
  }

  // The order of these members matters: the opening is built from the window, and both must exist
  // before the constructor's body hands them to the run.
  std::shared_ptr<ScriptedSetupWindow> window = std::make_shared<ScriptedSetupWindow>();
  std::shared_ptr<SetupOpening> opening = std::make_shared<SetupOpening>(window);
  std::shared_ptr<RecordingMenuBar> menuBar =
      std::make_shared<RecordingMenuBar>(clock, appSession, &journal);
  AsyncStream<std::monostate>::Continuation answer;
  AsyncStream<std::monostate>::Continuation wake;
  std::unique_ptr<AppRun> appRun;
  // Empty until a test starts the loop; the destructor has nothing to stop then.
  Task<void> running;
};

TEST_F(AppRunTest, OpeningTheAppByItsStartNoteSessionAndWindow) {
  enum class Held { absent, held, unreadable };
  // Which session the rejected-session note names, if any.
  enum class Noted { none, held, older };
  struct Row {
    const char* name;
    AppStart start;
    std::optional<TimeInterval> noteAge;  // nothing: no start note
    Noted rejected;
    Held session;
    bool windowVisible;
    // What follows.
    bool forcedRefresh;
    bool sessionEnded;
    int openings;
  };
  using S = AppStart;
  // The age limit shows in the rows without a session: at 60 seconds the note still counts and the
  // window stays closed, at 61 or at -5 it does not and the window opens as if the person had
  // come.
  const std::vector<Row> rows = {
      // The extension opened the app after a rejected renewal.
      {"rejected by the extension", S::byThePerson, 10, Noted::held, Held::held, false, false, true,
       0},
      {"opened by the extension, newer session held", S::byThePerson, 10, Noted::older, Held::held,
       false, true, false, 0},
      {"start note just counts", S::byThePerson, 60, Noted::none, Held::absent, false, false, false,
       0},
      {"start note too old", S::byThePerson, 61, Noted::none, Held::absent, false, false, false, 1},
      {"start note from the future", S::byThePerson, -5, Noted::none, Held::absent, false, false,
       false, 1},
      {"by the person, no session", S::byThePerson, std::nullopt, Noted::none, Held::absent, false,
       false, false, 1},
      {"at login, no session", S::atLogin, std::nullopt, Noted::none, Held::absent, false, false,
       false, 0},
      {"after an update, no session", S::afterAnUpdate, std::nullopt, Noted::none, Held::absent,
       false, false, false, 0},
      {"held, window shown", S::byThePerson, std::nullopt, Noted::none, Held::held, true, false,
       false, 1},
      {"held, window closed", S::byThePerson, std::nullopt, Noted::none, Held::held, false, false,
       false, 0},
      {"unreadable, window closed", S::byThePerson, std::nullopt, Noted::none, Held::unreadable,
       false, false, false, 0},
      {"unreadable, window shown", S::byThePerson, std::nullopt, Noted::none, Held::unreadable,
       true, false, false, 1},
      {"at login, window shown", S::atLogin, std::nullopt, Noted::none, Held::held, true, false,
       false, 0},
  };
  for (const auto& row : rows) {
    // The doubles are shared by the rows, so each row first clears what the one before left
    // behind.
    journal.clear();
    menuBar->refreshes.clear();
    window->openings = 0;
    window->visible = row.windowVisible;
    sessions->readFailure = nullptr;
    sessions->held.reset();
    rejectedNote.clear();
    if (row.session != Held::absent) sessions->held = SessionKey::mint(false);
    // The held key must be in place by now, because the note is to name that very session. The
    // older case names a freshly minted key instead, which matches nothing held.
    if (row.rejected == Noted::held) rejectedNote.leave(heldThumbprint());
    if (row.rejected == Noted::older) rejectedNote.leave(SessionKey::mint(false).thumbprint());
    // An unreadable row still has a key in the store; just the reading fails. It must not be
    // treated like an absent session, which would open the window.
    if (row.session == Held::unreadable) {
      sessions->readFailure = std::make_exception_ptr(SessionReadFailure());
    }
    if (row.noteAge) leaveStartNote(*row.noteAge);
    // Taken before the opening, which may end the session. It is false for unreadable rows, so
    // those expect no ending below.
    const bool wasHeld = row.session == Held::held;

    opened(row.start);

    EXPECT_FALSE(startNoteLeft()) << row.name << ": the note is taken whatever its age";
    EXPECT_EQ(journal.front(), "reread") << row.name;
    EXPECT_EQ(count("forcedRefresh"), row.forcedRefresh ? 1 : 0) << row.name;
    EXPECT_EQ(wasHeld && !sessions->held, row.sessionEnded) << row.name;
    EXPECT_EQ(rejectedNote.session(), std::nullopt) << row.name;
    EXPECT_FALSE(menuBar->refreshes.empty()) << row.name;
    EXPECT_EQ(window->openings, row.openings) << row.name;
  }
}

TEST_F(AppRunTest, TwoReopensWithoutASessionOpenTheWindowOnce) {
  // Keeps the first opening inside the window's call, so that the second comes while it is still
  // under way.
  window->calls.hold = true;
  auto first = start([this] { return appRun->opened(AppStart::byThePerson); });
  auto second = start([this] { return appRun->opened(AppStart::byThePerson); });
  drain();
  EXPECT_TRUE(second.isFinished()) << "an opening under way is not waited for";
  window->calls.releaseAll();
  drain();
  EXPECT_TRUE(first.isFinished());
  EXPECT_EQ(window->openings, 1);
}

TEST_F(AppRunTest, TheOpeningPassComesAfterTheLaunchHandling) {
  sessions->held = SessionKey::mint(false);
  leaveStartNote(10);
  // Stops the launch handling at its first step. What the journal shows until the release
  // therefore comes from the loops running beside it.
  sessions->rereadCalls.hold = true;
  running = start([this] { return appRun->run(AppStart::byThePerson); });
  drain();
  EXPECT_EQ(journal, (std::vector<std::string>{"menu", "menu", "reread"}))
      << "the status loop and the catch-up changes refresh at once; the launch waits";
  sessions->rereadCalls.hold = false;
  sessions->rereadCalls.releaseAll();
  drain();
  const auto forced = std::find(journal.begin(), journal.end(), "forcedRefresh");
  ASSERT_NE(forced, journal.end());
  // The search starts at the forced refresh, so the reread made by the launch itself, which comes
  // earlier, cannot be mistaken for the one of the pass.
  const auto passRead = std::find(forced, journal.end(), "reread");
  ASSERT_NE(passRead, journal.end()) << "the opening pass ran";
  EXPECT_NE(std::find(passRead, journal.end(), "token"), journal.end());
  EXPECT_EQ(window->openings, 0);
}

TEST_F(AppRunTest, TheMenuIsRefreshedEveryFiveSecondsAndReportsOfferedEveryMinute) {
  running = start([this] { return appRun->run(AppStart::atLogin); });
  drain();
  const TimeInterval t0 = clock->uptime();
  EXPECT_EQ(menuBar->reports, (std::vector<TimeInterval>{t0}));
  // Several parts refresh the menu at launch, so the later counts are taken relative to this one.
  const std::size_t atLaunch = menuBar->refreshes.size();

  clock->advance(4.9);
  EXPECT_EQ(menuBar->refreshes.size(), atLaunch);
  clock->advance(0.1);
  EXPECT_EQ(menuBar->refreshes.size(), atLaunch + 1);
  EXPECT_EQ(menuBar->refreshes.back(), t0 + 5);
  // This reaches t0 + 60. Refreshes at 10, 15 and so on up to 60 seconds add eleven to the one at
  // 5, which makes twelve, and the second report falls due.
  clock->advance(55);
  EXPECT_EQ(menuBar->refreshes.size(), atLaunch + 12);
  EXPECT_EQ(menuBar->reports, (std::vector<TimeInterval>{t0, t0 + 60}));
  clock->advance(60);
  EXPECT_EQ(menuBar->reports.size(), 3u);

  // A session event and a pass each refresh it on top.
  const std::size_t before = menuBar->refreshes.size();
  sessions->beginElsewhere(SessionKey::mint(false));
  drain();
  EXPECT_EQ(menuBar->refreshes.size(), before + 1) << "after the session event";
  answer.yield({});
  drain();
  EXPECT_GT(menuBar->refreshes.size(), before + 1) << "the pass state changed";

  // Cancelled, every loop ends and nothing sleeps on.
  running.cancel();
  drain();
  EXPECT_TRUE(running.isFinished());
  // A sleeper left on the clock would mean that a loop ended without giving up its timer.
  EXPECT_EQ(clock->sleeperCount(), 0u);
  // Lets go of the finished task, so that the destructor does not cancel it again.
  running = {};
}

}  // namespace
}  // namespace kavori
