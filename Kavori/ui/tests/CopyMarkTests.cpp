#include "Kavori/CopyMark.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <memory>
#include <optional>
#include <string>

#include "testing/ManualClock.hpp"
#include "testing/ManualGuiQueue.hpp"

namespace kavori {
namespace {

// The mark on virtual time; its GUI side is the core's thread here too.
struct CopyMarkTest : ::testing::Test {
  CopyMarkTest()
      : clock(io),
        bridge(io.get_executor(),
               [this](UniqueFunction<void()> job) { asio::post(io, std::move(job)); }),
        mark(bridge, clock, [this] { ++changes; }) {}

  std::optional<std::string> after(TimeInterval seconds) {
    clock.advance(seconds);
    return mark.copied();
  }

  asio::io_context io;
  testing::ManualClock clock;
  CoreBridge bridge;
  int changes = 0;
  CopyMark mark;
};

TEST_F(CopyMarkTest, ShowsForTwoSecondsAfterTheLastCopy) {
  mark.copy("ABCD-EF23");
  EXPECT_EQ(mark.copied(), "ABCD-EF23");
  EXPECT_EQ(after(1.5), "ABCD-EF23");
  // Copied again: the 2 s start again.
  mark.copy("ABCD-EF23");
  EXPECT_EQ(after(0.6), "ABCD-EF23");
  EXPECT_EQ(after(1.3), "ABCD-EF23");
  EXPECT_EQ(after(0.1), std::nullopt);
  // Shown once, gone once: the second copy of the same code changed nothing.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST_F(CopyMarkTest, ClearingTakesTheMarkAwayAndNoEarlierTimeEndsALaterCopy) {
  mark.copy("ABCD-EF23");
  clock.advance(1);
  mark.clear();
  EXPECT_EQ(mark.copied(), std::nullopt);
  EXPECT_EQ(changes, 2);
  mark.clear();
  EXPECT_EQ(changes, 2);

  // The first copy's 2 s end here; the new mark stays its own 2 s.
  mark.copy("WXYZ-2345");
  EXPECT_EQ(after(1.5), "WXYZ-2345");
  EXPECT_EQ(after(0.4), "WXYZ-2345");
  EXPECT_EQ(after(0.1), std::nullopt);
}

// The timer's sleep has ended and its result is on its way to the GUI
// thread when the code is copied again: the late result takes nothing away.
TEST_F(CopyMarkTest, ALateEndOfAnOldTimerLeavesANewerMark) {
  testing::ManualGuiQueue gui;
  const CoreBridge holding(io.get_executor(), gui.post());
  CopyMark late(holding, clock, [] {});
  late.copy("ABCD-EF23");
  clock.advance(2);
  late.copy("WXYZ-2345");
  EXPECT_EQ(gui.run(), 1);
  EXPECT_EQ(late.copied(), "WXYZ-2345");
}

TEST_F(CopyMarkTest, AMarkThatGoesEndsItsTimer) {
  {
    CopyMark gone(bridge, clock, [this] { ++changes; });
    gone.copy("ABCD-EF23");
    clock.drain();
    EXPECT_EQ(clock.sleeperCount(), 1u);
  }
  clock.drain();
  EXPECT_EQ(clock.sleeperCount(), 0u);
  clock.advance(5);
  // Shown, and never taken away by a timer that outlived it.
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace kavori
