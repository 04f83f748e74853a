#include "Kavori/PopoverTexts.hpp"

#include <variant>

namespace kavori {

std::string_view PopoverTexts::statusWord(MenuBarStatus::Look look) {
  switch (look) {
    case MenuBarStatus::Look::ready:
      return "Ready";
    case MenuBarStatus::Look::needsAttention:
      return "Needs attention";
  }
  return "Ready";
}

std::string_view PopoverTexts::emptyTitle(EmptyList reason) {
  switch (reason) {
    case EmptyList::waitingForFirstOrbadge:
      return "No Kavoris yet";
    case EmptyList::couldNotLoad:
      return "Couldn’t load your Kavoris";
  }
  return "";
}

std::string_view PopoverTexts::emptyBody(EmptyList reason) {
  switch (reason) {
    case EmptyList::waitingForFirstOrbadge:
      return "Your Kavori will appear here when an organization issues it.";
    case EmptyList::couldNotLoad:
      return "Check your connection and try again.";
  }
  return "";
}

std::optional<PopoverTexts::Notice> PopoverTexts::notice(MenuBarStatus status) {
  constexpr std::string_view setUp = "Set up";
  if (const auto* attention = std::get_if<MenuBarStatus::NeedsAttention>(&status.value)) {
    switch (attention->attention) {
      case MenuBarStatus::Attention::notSetUp:
        return Notice{"Use your phone to set up Kavori on this computer.", setUp};
      case MenuBarStatus::Attention::sessionEnded:
        return Notice{"You’re signed out on this computer. Use your phone to set up Kavori again.",
                      setUp};
      case MenuBarStatus::Attention::providerOff:
        // The window of our own that stands in for the system's settings of
        // passkey providers.
        return Notice{"Turn on Kavori in Passkey Providers to sign in on this computer.",
                      "Open Passkey Providers"};
    }
  }
  if (std::holds_alternative<MenuBarStatus::UpdateWaiting>(status.value))
    return Notice{"Restart Kavori to install the update.", "Restart now"};
  return std::nullopt;
}

}  // namespace kavori
