#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "AppFoundation/SetupMilestones.hpp"
#include "AppFoundation/UserDefaultsSetupMilestones.hpp"
#include "platform/UserDefaults.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

TEST(SetupMilestone, RawValuesInOrder) {
  struct Case {
    SetupMilestone milestone;
    const char* raw;
  };
  const Case cases[] = {
      {SetupMilestone::firstLaunch, "first_launch"},
      {SetupMilestone::setupCompleted, "setup_completed"},
      {SetupMilestone::orbadgeClaimPending, "or_badge_claim_by_username_pending"},
      {SetupMilestone::firstOrbadge, "first_or_badge"},
  };
  ASSERT_EQ(allSetupMilestones().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(allSetupMilestones()[i], cases[i].milestone);
    EXPECT_EQ(rawValue(cases[i].milestone), cases[i].raw);
    EXPECT_EQ(setupMilestone(cases[i].raw), cases[i].milestone);
    EXPECT_EQ(UserDefaultsSetupMilestones::key(cases[i].milestone),
              std::string("onboarding.") + cases[i].raw);
  }
  for (const char* unknown :
       {"", "setup_complete", "SETUP_COMPLETED", "setupCompleted", "onboarding.setup_completed"}) {
    EXPECT_EQ(setupMilestone(unknown), std::nullopt) << unknown;
  }
}

class SetupMilestonesTest : public ::testing::Test {
 protected:
  asio::io_context io;
  testing::ManualClock clock{io};
  std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
  UserDefaultsSetupMilestones milestones{defaults};
};

TEST_F(SetupMilestonesTest, TheFirstRecordingStaysForGood) {
  for (const auto milestone : allSetupMilestones())
    EXPECT_EQ(milestones.date(milestone), std::nullopt);

  const Date first = clock.now();
  EXPECT_TRUE(milestones.mark(SetupMilestone::setupCompleted, clock.now()));
  clock.advance(86400);
  EXPECT_FALSE(milestones.mark(SetupMilestone::setupCompleted, clock.now()));
  // Even an earlier date does not move it: the first recording wins.
  EXPECT_FALSE(milestones.mark(SetupMilestone::setupCompleted, first.addingTimeInterval(-60)));

  EXPECT_EQ(milestones.date(SetupMilestone::setupCompleted), first);
  EXPECT_EQ(defaults->object("onboarding.setup_completed"), PlistValue(first));
  EXPECT_EQ(milestones.date(SetupMilestone::firstLaunch), std::nullopt);
  EXPECT_EQ(milestones.date(SetupMilestone::firstOrbadge), std::nullopt);
}

TEST_F(SetupMilestonesTest, AnythingButADateReadsAsNeverRecordedAndIsReplaced) {
  const PlistValue notDates[] = {PlistValue("2026-01-01T00:00:00Z"),
                                 PlistValue(788918400.0),
                                 PlistValue(std::int64_t{788918400}),
                                 PlistValue(true),
                                 PlistValue(Bytes{1, 2}),
                                 PlistValue(PlistDictionary{})};
  for (const auto& value : notDates) {
    defaults->set("onboarding.setup_completed", value);
    EXPECT_EQ(milestones.date(SetupMilestone::setupCompleted), std::nullopt);
    clock.advance(1);
    EXPECT_TRUE(milestones.mark(SetupMilestone::setupCompleted, clock.now()));
    EXPECT_EQ(milestones.date(SetupMilestone::setupCompleted), clock.now());
  }
}

// A suite that refuses writes while told to, as a file suite does when it
// cannot replace its file.
class RefusingDefaults final : public UserDefaults {
 public:
  std::optional<PlistValue> object(const std::string& key) const override {
    return inner_.object(key);
  }
  void set(const std::string& key, PlistValue value) override {
    if (refusing) throw std::runtime_error("the suite's file could not be written");
    inner_.set(key, std::move(value));
  }
  void remove(const std::string& key) override { inner_.remove(key); }

  bool refusing = true;

 private:
  InMemoryUserDefaults inner_;
};

TEST_F(SetupMilestonesTest, AWriteTheSuiteRefusesRecordsNothingAndDoesNotFail) {
  const auto refusing = std::make_shared<RefusingDefaults>();
  UserDefaultsSetupMilestones onRefusingSuite(refusing);

  bool recorded = true;
  EXPECT_NO_THROW(recorded = onRefusingSuite.mark(SetupMilestone::setupCompleted, clock.now()));
  EXPECT_FALSE(recorded);
  EXPECT_EQ(onRefusingSuite.date(SetupMilestone::setupCompleted), std::nullopt);

  // Once the suite takes writes again, the next mark records its own date.
  refusing->refusing = false;
  clock.advance(60);
  EXPECT_TRUE(onRefusingSuite.mark(SetupMilestone::setupCompleted, clock.now()));
  EXPECT_EQ(onRefusingSuite.date(SetupMilestone::setupCompleted), clock.now());
}

}  // namespace
}  // namespace kavori
