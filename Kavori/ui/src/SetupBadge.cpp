#include "Kavori/SetupBadge.hpp"

#include <variant>

namespace kavori {

namespace {

constexpr std::string_view warning = "!";
constexpr std::string_view waiting = "\u2022\u2022\u2022";
constexpr std::string_view success = "\u2713";

}  // namespace

std::optional<SetupBadge> SetupBadge::of(const SetupScreen& screen, bool menuHelp) {
  if (const auto* start = std::get_if<SetupScreen::Start>(&screen.value)) {
    switch (start->status) {
      case SetupScreen::StartStatus::cancelled:
      case SetupScreen::StartStatus::tryAgain:
        return SetupBadge{warning, Fill::warning};
      case SetupScreen::StartStatus::working:
        return SetupBadge{waiting, Fill::waiting};
      case SetupScreen::StartStatus::idle:
      case SetupScreen::StartStatus::personalPasskeyRefused:
        return std::nullopt;
    }
  }
  if (const auto* turnOn = std::get_if<SetupScreen::TurnOnInSystemSettings>(&screen.value)) {
    if (turnOn->waiting) return SetupBadge{waiting, Fill::waiting};
  }
  if (std::holds_alternative<SetupScreen::Ready>(screen.value) && !menuHelp)
    return SetupBadge{success, Fill::success};
  return std::nullopt;
}

SetupMarkAnimation setupMarkAnimation(const SetupScreen& now, bool menuHelp, bool reduceMotion) {
  if (reduceMotion) return SetupMarkAnimation::none;
  const std::optional<SetupBadge> badge = SetupBadge::of(now, menuHelp);
  return badge && badge->text == success ? SetupMarkAnimation::markSpring
                                         : SetupMarkAnimation::settle;
}

}  // namespace kavori
