#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "EveryStatus.hpp"
#include "Kavori/DSAnimations.hpp"
#include "Kavori/PopoverNoticeState.hpp"

namespace kavori {
namespace {

using Roll = PopoverNoticeState::Roll;

using namespace testing::statuses;

// Runs the notice's rolls on virtual time as the view would: a roll ends
// once its curve's duration has passed, one without a curve at the next
// tick, and a roll that a newer one replaces is stopped and reports its
// end with the newer one's (its completion is logically due then).
class FakeAnimationClock {
 public:
  explicit FakeAnimationClock(PopoverNoticeState& notice) : notice_(notice) {}

  void change(const MenuBarStatus& status, bool reduceMotion = false) {
    const std::optional<Roll> roll = notice_.statusChanged(status, reduceMotion);
    if (!roll) return;
    rolls.push_back(*roll);
    running_.push_back({*roll, now_ + (roll->curve ? roll->curve->duration : 0)});
  }

  // Moves time on by `seconds`, ending every roll that is due.
  void advance(double seconds) {
    now_ += seconds;
    std::vector<Running> due;
    std::erase_if(running_, [&](const Running& running) {
      const bool ends = running.endsAt <= now_ + 1e-9;
      if (ends) due.push_back(running);
      return ends;
    });
    for (const Running& running : due) notice_.rollEnded(running.roll.id);
  }

  std::vector<Roll> rolls;

 private:
  struct Running {
    Roll roll;
    double endsAt;
  };
  PopoverNoticeState& notice_;
  double now_ = 0;
  std::vector<Running> running_;
};

TEST(PopoverNoticeState, FirstShownAsTheStatusIsWithoutARoll) {
  const PopoverNoticeState shown(providerOff);
  EXPECT_TRUE(shown.expanded());
  EXPECT_EQ(shown.displayed(), providerOff);
  EXPECT_TRUE(shown.interactive());

  const PopoverNoticeState hidden(ready);
  EXPECT_FALSE(hidden.expanded());
  EXPECT_FALSE(hidden.hasCard());
  EXPECT_FALSE(hidden.interactive());
  EXPECT_FALSE(hidden.accessible());
}

TEST(PopoverNoticeState, ReadyToProviderOffRollsDownWithTheNewMessage) {
  PopoverNoticeState notice(ready);
  FakeAnimationClock clock(notice);
  clock.change(providerOff);
  ASSERT_EQ(clock.rolls.size(), 1u);
  EXPECT_TRUE(clock.rolls[0].expanding);
  EXPECT_EQ(clock.rolls[0].curve, DSAnimations::reveal);
  // The message is there from the start of the roll, and so is the button.
  EXPECT_EQ(notice.displayed(), providerOff);
  EXPECT_TRUE(notice.expanded());
  EXPECT_TRUE(notice.interactive());
  EXPECT_TRUE(notice.accessible());
  clock.advance(0.2);
  EXPECT_EQ(notice.displayed(), providerOff);
  EXPECT_TRUE(notice.hasCard());
}

TEST(PopoverNoticeState, UpdateWaitingToReadyKeepsTheOldMessageUntilTheRollEnds) {
  PopoverNoticeState notice(updateWaiting);
  FakeAnimationClock clock(notice);
  clock.change(ready);
  ASSERT_EQ(clock.rolls.size(), 1u);
  EXPECT_FALSE(clock.rolls[0].expanding);
  EXPECT_EQ(clock.rolls[0].curve, AnimationCurve::easeIn(0.15));
  clock.advance(0.149);
  EXPECT_EQ(notice.displayed(), updateWaiting) << "still rolling up";
  EXPECT_TRUE(notice.hasCard());
  EXPECT_FALSE(notice.interactive()) << "clicks during the roll do nothing";
  EXPECT_FALSE(notice.accessible());
  clock.advance(0.001);
  EXPECT_EQ(notice.displayed(), ready);
  EXPECT_FALSE(notice.hasCard()) << "afterwards the notice takes no space";
}

TEST(PopoverNoticeState, AStatusThatFlipsBackBeforeTheEndRollsDownAgain) {
  PopoverNoticeState notice(updateWaiting);
  FakeAnimationClock clock(notice);
  clock.change(ready);
  clock.advance(0.05);
  clock.change(providerOff);
  EXPECT_EQ(notice.displayed(), providerOff) << "the new message at once";
  EXPECT_TRUE(notice.expanded());
  EXPECT_TRUE(notice.interactive());
  clock.advance(0.3);
  EXPECT_EQ(notice.displayed(), providerOff) << "the first roll's end removes nothing";
  EXPECT_TRUE(notice.hasCard());
}

// Up, down and up again: the first roll up's end comes while the second
// roll up is still under way, and must not take the card away then.
TEST(PopoverNoticeState, OnlyTheNewestRollUpRemovesTheCard) {
  PopoverNoticeState notice(notSetUp);
  FakeAnimationClock clock(notice);
  clock.change(ready);
  clock.advance(0.05);
  clock.change(notSetUp);
  clock.advance(0.05);
  clock.change(ready);
  ASSERT_EQ(clock.rolls.size(), 3u);
  clock.advance(0.1);
  EXPECT_EQ(notice.displayed(), notSetUp) << "the newest roll has 0.05 s to go";
  clock.advance(0.05);
  EXPECT_EQ(notice.displayed(), ready);
}

TEST(PopoverNoticeState, AnotherMessageSwapsAtOnceWithoutARoll) {
  PopoverNoticeState notice(notSetUp);
  FakeAnimationClock clock(notice);
  clock.change(sessionEnded);
  EXPECT_TRUE(clock.rolls.empty());
  EXPECT_EQ(notice.displayed(), sessionEnded);
  clock.change(updateWaiting);
  EXPECT_TRUE(clock.rolls.empty());
  EXPECT_EQ(notice.displayed(), updateWaiting);
}

TEST(PopoverNoticeState, UnderReduceMotionItShowsAndGoesAtOnce) {
  PopoverNoticeState notice(ready);
  FakeAnimationClock clock(notice);
  clock.change(providerOff, true);
  ASSERT_EQ(clock.rolls.size(), 1u);
  EXPECT_EQ(clock.rolls[0].curve, std::nullopt);
  EXPECT_TRUE(notice.expanded());
  clock.advance(0);

  clock.change(ready, true);
  ASSERT_EQ(clock.rolls.size(), 2u);
  EXPECT_EQ(clock.rolls[1].curve, std::nullopt);
  EXPECT_FALSE(notice.expanded()) << "gone at once";
  EXPECT_EQ(notice.displayed(), providerOff) << "its content removed only after the change";
  clock.advance(0);
  EXPECT_EQ(notice.displayed(), ready);
}

}  // namespace
}  // namespace kavori
