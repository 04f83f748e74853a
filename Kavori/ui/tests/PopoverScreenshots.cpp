/*
 * Saves a picture of the home page for each listed case in each look. screens() pairs a snapshot
 * with an optional last step, and the test gives every pairing of case and look a popover of its
 * own, so no scroll position or mirroring carries over. The order within a pass matters: open the
 * window, run the step, let the animations end, then grab the picture.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QString>

#include <functional>
#include <vector>

#include "PopoverFixture.hpp"

namespace kavori {
namespace {

using testing::AnimationClock;
using testing::everyLook;
using testing::Look;
using testing::PopoverFixture;
using Attention = MenuBarStatus::Attention;

// Long enough for every roll, fade and page change to end.
constexpr int settled = 600;

struct Screen {
  const char* name;
  HomeSnapshot shown;
  // Done once the popover is open, before the picture.
  std::function<void(PopoverFixture&)> then;
};

HomeSnapshot make(MenuBarStatus status, std::size_t rows, std::optional<EmptyList> reason = {},
                  bool retrying = false) {
  // With zero rows and no reason, as in not-set-up, the page has neither a list nor an empty view
  // to show.
  return {status, testing::orbadges(rows), reason, retrying};
}

std::vector<Screen> screens() {
  const MenuBarStatus ready = MenuBarStatus::ready();
  // Rows 1 and 3 are registering and 0 and 2 stay ready, so one picture shows both kinds next to
  // each other.
  HomeSnapshot creating = make(ready, 4);
  creating.orbadges[1].passkey = OrbadgeRow::Passkey::registering;
  creating.orbadges[3].passkey = OrbadgeRow::Passkey::registering;
  HomeSnapshot creatingUnderANotice =
      make(MenuBarStatus::needsAttention(Attention::providerOff), 3);
  creatingUnderANotice.orbadges[1].passkey = OrbadgeRow::Passkey::registering;
  HomeSnapshot longNames = make(ready, 2);
  longNames.orbadges[0].organization = "The Extraordinarily Long-Named Regional Health Authority";
  longNames.orbadges[0].detail = "Senior Principal Consultant in Clinical Informatics Strategy";
  // Eight and nine rows are both listed because the list's height changes between them: eight fit
  // at 352, while nine get 330 and scroll.
  return {
      {"not-set-up", make(MenuBarStatus::needsAttention(Attention::notSetUp), 0), nullptr},
      {"signed-out", make(MenuBarStatus::needsAttention(Attention::sessionEnded), 0), nullptr},
      {"provider-off", make(MenuBarStatus::needsAttention(Attention::providerOff), 2), nullptr},
      {"update-waiting", make(MenuBarStatus::updateWaiting(), 3), nullptr},
      {"orbadges-0", make(ready, 0, EmptyList::waitingForFirstOrbadge), nullptr},
      {"orbadges-1", make(ready, 1), nullptr},
      {"orbadges-8", make(ready, 8), nullptr},
      {"orbadges-9", make(ready, 9), nullptr},
      {"orbadges-20", make(ready, 20), nullptr},
      {"orbadges-20-scrolled", make(ready, 20),
       [](PopoverFixture& popover) {
         // Twenty rows of 44 make 880 in a list 330 high, so scrolling ends at 550, and 300 leaves
         // rows hidden both above and below.
         popover.find(QStringLiteral("flickable"))->setProperty("contentY", 300);
       }},
      {"load-failure", make(ready, 0, EmptyList::couldNotLoad), nullptr},
      {"load-failure-retrying", make(ready, 0, EmptyList::couldNotLoad, true), nullptr},
      {"passkey-being-created", creating, nullptr},
      {"long-names", longNames, nullptr},
      {"right-to-left", creatingUnderANotice, [](PopoverFixture& popover) { popover.mirror(); }},
  };
}

// Every case of the home page, in light and dark at scale 1 and 2.
TEST(PopoverScreenshots, SavesEveryHomeScreen) {
  for (const Screen& screen : screens()) {
    for (const Look& look : everyLook) {
      SCOPED_TRACE(screen.name);
      // The name is compared as a std::string because two plain char pointers would compare
      // addresses, not text.
      PopoverFixture popover(
          screen.shown, look, false,
          screen.name == std::string("long-names")
              ? QStringLiteral("Ada’s extraordinarily well-travelled ThinkPad X1")
              : QStringLiteral("Ada’s ThinkPad"));
      ASSERT_NE(popover.root(), nullptr);
      popover.open();
      if (screen.then) screen.then(popover);
      // Comes after the step, so that anything scrolling or mirroring sets moving has ended too.
      AnimationClock::advance(settled);
      testing::saveScreenshot(popover.grab(), QStringLiteral("popover"),
                              QString::fromUtf8(screen.name), look);
    }
  }
}

}  // namespace
}  // namespace kavori
