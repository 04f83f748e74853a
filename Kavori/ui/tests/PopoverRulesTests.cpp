#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string_view>

#include "EveryStatus.hpp"
#include "Kavori/HomeContent.hpp"
#include "Kavori/NoticeLayout.hpp"
#include "Kavori/OrbadgeListLayout.hpp"
#include "Kavori/PopoverPlacement.hpp"
#include "Kavori/PopoverTexts.hpp"
#include "Kavori/StatusCode.hpp"

void PrintTo(const QPoint& point, std::ostream* out) {
  *out << "(" << point.x() << ", " << point.y() << ")";
}

namespace kavori {
namespace {

using Edges = OrbadgeListLayout::Edges;

using namespace testing::statuses;

// Every row shows up to eight; from nine on, seven and a half, so eight
// stand taller than nine.
TEST(OrbadgeListLayout, HeightForTheRows) {
  const struct {
    std::size_t rows;
    double height;
  } cases[] = {{0, 0}, {1, 44}, {8, 352}, {9, 330}, {20, 330}};
  for (const auto& c : cases) EXPECT_EQ(OrbadgeListLayout::height(c.rows), c.height) << c.rows;
}

// Nine rows (396 points) in a 330-point list; and eight that fit.
TEST(OrbadgeListLayout, EdgesBeyondWhichRowsAreHidden) {
  const struct {
    const char* name;
    double top, bottom, content;
    Edges edges;
  } cases[] = {
      {"at the top", 0, 330, 396, {.top = false, .bottom = true}},
      {"in the middle", 30, 360, 396, {.top = true, .bottom = true}},
      {"at the end", 66, 396, 396, {.top = true, .bottom = false}},
      {"bounced above the top", -12, 318, 396, {.top = false, .bottom = true}},
      {"a list that fits", 0, 352, 352, {.top = false, .bottom = false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OrbadgeListLayout::rowsBeyond(c.top, c.bottom, c.content), c.edges) << c.name;
}

// The list moved up by 40 points (the notice rolled up) while scrolled to
// 100: it scrolls to 60 so that its rows stay where they were, but only
// then.
TEST(OrbadgeListLayout, KeepsRowsInPlaceOnlyWhenTheReadyListMovesUpInTheMiddle) {
  const Edges both{.top = true, .bottom = true};
  const OrbadgeListLayout::Move moved{.oldTop = 140,
                                      .newTop = 100,
                                      .ready = true,
                                      .idle = true,
                                      .rowsBeyond = both,
                                      .scrollTop = 100};
  const auto with = [&](auto change) {
    OrbadgeListLayout::Move m = moved;
    change(m);
    return OrbadgeListLayout::keepInPlace(m);
  };
  EXPECT_EQ(OrbadgeListLayout::keepInPlace(moved), 60);
  EXPECT_EQ(with([](auto& m) { m.scrollTop = 25; }), 0) << "never above the top";
  EXPECT_EQ(with([](auto& m) { m.newTop = 180; }), std::nullopt) << "moved down";
  EXPECT_EQ(with([](auto& m) { m.newTop = 140; }), std::nullopt) << "not moved";
  EXPECT_EQ(with([](auto& m) { m.ready = false; }), std::nullopt) << "a notice coming";
  EXPECT_EQ(with([](auto& m) { m.idle = false; }), std::nullopt) << "the person scrolls";
  EXPECT_EQ(with([](auto& m) { m.rowsBeyond.top = false; }), std::nullopt) << "at the top";
  EXPECT_EQ(with([](auto& m) { m.rowsBeyond.bottom = false; }), std::nullopt) << "at the end";
}

// The chip and the icon's name say "Ready" while an update waits: only the
// three attention reasons need the person.
TEST(PopoverTexts, StatusWordPerStatus) {
  const struct {
    MenuBarStatus status;
    std::string_view word;
  } cases[] = {{notSetUp, "Needs attention"},
               {sessionEnded, "Needs attention"},
               {providerOff, "Needs attention"},
               {updateWaiting, "Ready"},
               {ready, "Ready"}};
  for (const auto& c : cases)
    EXPECT_EQ(PopoverTexts::statusWord(c.status.look()), c.word) << StatusCode::of(c.status);
}

TEST(PopoverTexts, NoticePerStatus) {
  using Notice = PopoverTexts::Notice;
  const struct {
    MenuBarStatus status;
    std::optional<Notice> notice;
  } cases[] = {
      {notSetUp, Notice{"Use your phone to set up Kavori on this computer.", "Set up"}},
      {sessionEnded,
       Notice{"You’re signed out on this computer. Use your phone to set up Kavori again.",
              "Set up"}},
      {providerOff, Notice{"Turn on Kavori in Passkey Providers to sign in on this computer.",
                           "Open Passkey Providers"}},
      {updateWaiting, Notice{"Restart Kavori to install the update.", "Restart now"}},
      {ready, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Notice> notice = PopoverTexts::notice(c.status);
    ASSERT_EQ(notice.has_value(), c.notice.has_value()) << StatusCode::of(c.status);
    if (notice) {
      EXPECT_EQ(notice->message, c.notice->message);
      EXPECT_EQ(notice->button, c.notice->button);
    }
  }
}

// Rows win over any reason; without rows, the reason picks the empty view,
// and no reason (a pass listing) leaves the space empty.
TEST(HomeContent, ListEmptyViewOrNothing) {
  using Kind = HomeContent::Kind;
  const struct {
    bool hasRows;
    std::optional<EmptyList> reason;
    HomeContent content;
    std::string_view title;
  } cases[] = {
      {true, std::nullopt, {Kind::list, std::nullopt}, ""},
      {true, EmptyList::couldNotLoad, {Kind::list, std::nullopt}, ""},
      {false,
       EmptyList::waitingForFirstOrbadge,
       {Kind::empty, EmptyList::waitingForFirstOrbadge},
       "No Kavoris yet"},
      {false,
       EmptyList::couldNotLoad,
       {Kind::empty, EmptyList::couldNotLoad},
       "Couldn’t load your Kavoris"},
      {false, std::nullopt, {Kind::nothing, std::nullopt}, ""},
  };
  for (const auto& c : cases) {
    const HomeContent content = HomeContent::of(c.hasRows, c.reason);
    EXPECT_EQ(content, c.content);
    if (content.reason) {
      EXPECT_EQ(PopoverTexts::emptyTitle(*content.reason), c.title);
    }
  }
  EXPECT_EQ(PopoverTexts::emptyBody(EmptyList::waitingForFirstOrbadge),
            "Your Kavori will appear here when an organization issues it.");
  EXPECT_EQ(PopoverTexts::emptyBody(EmptyList::couldNotLoad),
            "Check your connection and try again.");
}

TEST(StatusCode, EveryStatusComesBack) {
  for (const MenuBarStatus& status : {notSetUp, sessionEnded, providerOff, updateWaiting, ready})
    EXPECT_EQ(StatusCode::status(StatusCode::of(status)), status);
  EXPECT_EQ(StatusCode::status(99), ready);
}

// The card's layout reports its child's width and the fraction of its
// height.
TEST(NoticeLayout, ReportsTheFractionOfItsChild) {
  const struct {
    std::optional<QSizeF> child;
    qreal fraction;
    QSizeF size;
  } cases[] = {
      {std::nullopt, 1, {0, 0}},
      {QSizeF(336, 80), 0.5, {336, 40}},
      {QSizeF(336, 80), 0, {336, 0}},
      {QSizeF(336, 80), 1, {336, 80}},
  };
  for (const auto& c : cases) EXPECT_EQ(NoticeLayout::fitting(c.child, c.fraction), c.size);
}

// A 1920 × 1080 screen whose panel (32 high, or 48 wide at the side) leaves
// the rest free; the popover is 360 × 300.
TEST(PopoverPlacement, UnderTheAnchorAwayFromItsPanel) {
  const QSize popover(360, 300);
  const QRect screen(0, 0, 1920, 1080);
  const QRect belowTop(0, 32, 1920, 1048);
  const QRect aboveBottom(0, 0, 1920, 1048);
  const QRect besideLeft(48, 0, 1872, 1080);
  const QRect besideRight(0, 0, 1872, 1080);
  const struct {
    const char* name;
    std::optional<QRect> anchor;
    QRect available;
    QPoint at;
  } cases[] = {
      {"an icon in a top panel", QRect(1500, 4, 24, 24), belowTop, {1332, 32}},
      {"the top panel's last icon, kept on the screen",
       QRect(1890, 4, 24, 24),
       belowTop,
       {1552, 32}},
      {"the top panel's first icon, kept on the screen", QRect(2, 4, 24, 24), belowTop, {8, 32}},
      {"an icon in a bottom panel", QRect(1500, 1052, 24, 24), aboveBottom, {1332, 748}},
      {"an icon in a left panel", QRect(12, 500, 24, 24), besideLeft, {48, 362}},
      {"an icon in a right panel", QRect(1884, 500, 24, 24), besideRight, {1512, 362}},
      {"the pointer that clicked it", QRect(1000, 10, 1, 1), belowTop, {820, 32}},
      {"an icon in a panel that hides", QRect(1500, 1070, 24, 24), screen, {1332, 766}},
      {"nothing to go by: the top right", std::nullopt, belowTop, {1552, 40}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PopoverPlacement::place(popover, c.anchor, screen, c.available), c.at) << c.name;
}

// A popover taller than the room above a bottom panel starts at the top of
// the screen rather than above it.
TEST(PopoverPlacement, ATallPopoverStaysOnTheScreen) {
  const QRect screen(0, 0, 1280, 720);
  const QRect free(0, 0, 1280, 688);
  EXPECT_EQ(PopoverPlacement::place(QSize(360, 700), QRect(600, 692, 24, 24), screen, free),
            QPoint(432, 0));
}

}  // namespace
}  // namespace kavori
