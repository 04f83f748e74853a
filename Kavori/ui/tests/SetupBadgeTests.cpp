#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Kavori/SetupBadge.hpp"

namespace kavori {
namespace {

using Status = SetupScreen::StartStatus;
using Fill = SetupBadge::Fill;

const std::string warning = "!";
const std::string waiting = "\u2022\u2022\u2022";
const std::string success = "\u2713";

// The badge of every screen, with and without the tray help page.
TEST(SetupBadge, FollowsTheScreen) {
  struct Case {
    SetupScreen screen;
    bool menuHelp;
    std::optional<std::pair<std::string, Fill>> badge;
  };
  const std::vector<Case> cases = {
      {SetupScreen::start(Status::cancelled), false, {{warning, Fill::warning}}},
      {SetupScreen::start(Status::tryAgain), false, {{warning, Fill::warning}}},
      {SetupScreen::start(Status::working), false, {{waiting, Fill::waiting}}},
      {SetupScreen::turnOnInSystemSettings(true), false, {{waiting, Fill::waiting}}},
      {SetupScreen::ready(false), false, {{success, Fill::success}}},
      {SetupScreen::ready(true), false, {{success, Fill::success}}},
      {SetupScreen::ready(true), true, std::nullopt},
      {SetupScreen::start(Status::idle), false, std::nullopt},
      {SetupScreen::start(Status::personalPasskeyRefused), false, std::nullopt},
      {SetupScreen::cannotBeSetUp(SetupScreen::CannotBeSetUp::cannotAttest), false, std::nullopt},
      {SetupScreen::cannotBeSetUp(SetupScreen::CannotBeSetUp::securityLowered), false,
       std::nullopt},
      {SetupScreen::turnOnInSystemSettings(false), false, std::nullopt},
      {SetupScreen::setPassword(), false, std::nullopt},
      {SetupScreen::turnOn(), false, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const std::optional<SetupBadge> badge = SetupBadge::of(cases[i].screen, cases[i].menuHelp);
    ASSERT_EQ(badge.has_value(), cases[i].badge.has_value());
    if (!badge) continue;
    EXPECT_EQ(std::string(badge->text), cases[i].badge->first);
    EXPECT_EQ(badge->fill, cases[i].badge->second);
  }
}

// The mark springs to the check mark, settles into anything else, and
// stays still under reduce motion.
TEST(SetupBadge, AnimatesTheMarkByTheNewBadge) {
  EXPECT_EQ(setupMarkAnimation(SetupScreen::ready(false), false, false),
            SetupMarkAnimation::markSpring);
  EXPECT_EQ(setupMarkAnimation(SetupScreen::turnOnInSystemSettings(true), false, false),
            SetupMarkAnimation::settle);
  EXPECT_EQ(setupMarkAnimation(SetupScreen::start(Status::idle), false, false),
            SetupMarkAnimation::settle);
  EXPECT_EQ(setupMarkAnimation(SetupScreen::ready(true), true, false), SetupMarkAnimation::settle);
  EXPECT_EQ(setupMarkAnimation(SetupScreen::ready(false), false, true), SetupMarkAnimation::none);
  EXPECT_EQ(setupMarkAnimation(SetupScreen::start(Status::working), false, true),
            SetupMarkAnimation::none);
}

}  // namespace
}  // namespace kavori
