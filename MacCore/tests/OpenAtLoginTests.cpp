/*
 * Drives OpenAtLogin through suggesting, switching and finishing setup, against a scripted login
 * item, milestones kept in a defaults store under a temporary directory, and a clock the test
 * sets. Calls run on the fixture's io_context through testing::runAsync, and the checks then read
 * what was left in the login item and the milestones. The number of status reads is checked beside
 * the results, because it separates an answer taken from the login item from one decided without
 * asking it.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

#include "AppFoundation/UserDefaultsSetupMilestones.hpp"
#include "MacCore/OpenAtLogin.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/POSIXError.hpp"
#include "testing/Async.hpp"
#include "testing/ScriptedLoginItem.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using Status = LoginItemStatus;

// The scripted login item, counting the status reads.
class CountingLoginItem final : public LoginItem {
 public:
  asio::awaitable<LoginItemStatus> status() override {
    // Counted at the call itself: this override is a plain function that passes on the scripted
    // awaitable, so the count rises even before the result is awaited.
    ++statusReads;
    return scripted.status();
  }
  asio::awaitable<void> registerItem() override { return scripted.registerItem(); }
  asio::awaitable<void> unregister() override { return scripted.unregister(); }

  testing::ScriptedLoginItem scripted;
  int statusReads = 0;
};

class OpenAtLoginTest : public ::testing::Test {
 protected:
  OpenAtLogin openAtLogin() {
    // A new object for each call over the same item and milestones, so whatever must last between
    // calls has to be in those two. The clock reads `now` when asked, so a test can move time on.
    return OpenAtLogin(item, milestones, [this] { return now; });
  }
  void completedSetupBefore(Date at = Date{100}) {
    ASSERT_TRUE(milestones->mark(SetupMilestone::setupCompleted, at));
  }

  asio::io_context io;
  testing::TempDir temp;
  std::shared_ptr<FileUserDefaults> standard =
      std::make_shared<FileUserDefaults>(temp.path(), "org.kavori.app");
  std::shared_ptr<UserDefaultsSetupMilestones> milestones =
      std::make_shared<UserDefaultsSetupMilestones>(standard);
  std::shared_ptr<CountingLoginItem> item = std::make_shared<CountingLoginItem>();
  Date now{5000};
};

TEST_F(OpenAtLoginTest, SuggestedIsYesOnAFirstSetupAndTheLoginItemsStateOnALaterOne) {
  struct Case {
    bool setUpBefore;
    Status status;
    bool suggested;
    int statusReads;
  };
  const Case cases[] = {
      {false, Status::registered, true, 0},  // registered by other means
      {false, Status::notRegistered, true, 0}, {false, Status::notAllowed, true, 0},
      {true, Status::notRegistered, false, 1}, {true, Status::registered, true, 1},
      {true, Status::notAllowed, false, 1},
  };
  for (const auto& c : cases) {
    if (c.setUpBefore) {
      milestones->mark(SetupMilestone::setupCompleted, Date{100});
    } else {
      // The rows share one store. A mark left by an earlier row would turn this first setup into a
      // later one.
      standard->remove(UserDefaultsSetupMilestones::key(SetupMilestone::setupCompleted));
    }
    item->scripted.current = c.status;
    item->statusReads = 0;
    EXPECT_EQ(testing::runAsync(io, openAtLogin().suggested()), c.suggested)
        << "set up before " << c.setUpBefore << ", status " << static_cast<int>(c.status);
    // With status registered the suggestion is yes in both situations, so the count is what tells
    // them apart: 0 reads on a first setup, 1 on a later one.
    EXPECT_EQ(item->statusReads, c.statusReads);
  }
}

TEST_F(OpenAtLoginTest, TurnGivesTheStatusTheSwitchShows) {
  struct Case {
    const char* name;
    bool on;
    Status before;
    bool registerFails;
    bool unregisterFails;
    Status shown;
    int statusReads;
  };
  const Case cases[] = {
      {"on", true, Status::notRegistered, false, false, Status::registered, 1},
      {"on, registering refused", true, Status::notRegistered, true, false, Status::notAllowed, 0},
      {"on, refused while registered", true, Status::registered, true, false, Status::notAllowed,
       0},
      {"off", false, Status::registered, false, false, Status::notRegistered, 1},
      {"off, unregistering failed", false, Status::registered, false, true, Status::registered, 1},
      {"off, failed while awaiting approval", false, Status::notAllowed, false, true,
       Status::notAllowed, 1},
  };
  for (const auto& c : cases) {
    item->scripted.current = c.before;
    // Set in both directions for each row, so that a failure scripted for one row does not reach
    // the next.
    item->scripted.registerFailure =
        c.registerFails ? std::make_exception_ptr(POSIXError(EPERM)) : nullptr;
    item->scripted.unregisterFailure =
        c.unregisterFails ? std::make_exception_ptr(POSIXError(EPERM)) : nullptr;
    item->statusReads = 0;
    // Switching on with a refusal gives notAllowed without reading the status, even where the item
    // was registered before. A failed switch off does read it: registered stays registered, and
    // notAllowed stays notAllowed.
    EXPECT_EQ(testing::runAsync(io, openAtLogin().turn(c.on)), c.shown) << c.name;
    EXPECT_EQ(item->statusReads, c.statusReads) << c.name;
  }
}

TEST_F(OpenAtLoginTest, FinishingSetupRegistersOnlyWhenChosenAndRecordsTheFirstCompletion) {
  testing::runAsync(io, openAtLogin().finishSetup(true));
  EXPECT_EQ(item->scripted.current, Status::registered);
  EXPECT_EQ(milestones->date(SetupMilestone::setupCompleted), now);
  EXPECT_EQ(standard->object("onboarding.setup_completed"), PlistValue(now));

  // Setting up again without the choice leaves the registration and the
  // first date as they were.
  now = Date{9000};
  testing::runAsync(io, openAtLogin().finishSetup(false));
  EXPECT_EQ(item->scripted.current, Status::registered);
  // The state alone would not show an unregistration followed by a new registration; the count
  // rules that out.
  EXPECT_EQ(item->scripted.unregistrations, 0);
  EXPECT_EQ(milestones->date(SetupMilestone::setupCompleted), Date{5000});
}

TEST_F(OpenAtLoginTest, AFailedRegistrationAtTheEndOfSetupIsLetGo) {
  item->scripted.registerFailure = std::make_exception_ptr(std::runtime_error("refused"));
  testing::runAsync(io, openAtLogin().finishSetup(true));
  EXPECT_EQ(item->scripted.registrations, 1);
  EXPECT_EQ(item->scripted.current, Status::notRegistered);
  // The date must be there although registering threw: a refusal that ended finishSetup early
  // would make the next setup count as a first one.
  EXPECT_EQ(milestones->date(SetupMilestone::setupCompleted), now);
}

}  // namespace
}  // namespace kavori
