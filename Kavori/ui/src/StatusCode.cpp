#include "Kavori/StatusCode.hpp"

#include <variant>

namespace kavori {

int StatusCode::of(const MenuBarStatus& status) {
  if (const auto* attention = std::get_if<MenuBarStatus::NeedsAttention>(&status.value)) {
    switch (attention->attention) {
      case MenuBarStatus::Attention::notSetUp:
        return notSetUp;
      case MenuBarStatus::Attention::sessionEnded:
        return sessionEnded;
      case MenuBarStatus::Attention::providerOff:
        return providerOff;
    }
  }
  if (std::holds_alternative<MenuBarStatus::UpdateWaiting>(status.value)) return updateWaiting;
  return ready;
}

MenuBarStatus StatusCode::status(int code) {
  switch (code) {
    case notSetUp:
      return MenuBarStatus::needsAttention(MenuBarStatus::Attention::notSetUp);
    case sessionEnded:
      return MenuBarStatus::needsAttention(MenuBarStatus::Attention::sessionEnded);
    case providerOff:
      return MenuBarStatus::needsAttention(MenuBarStatus::Attention::providerOff);
    case updateWaiting:
      return MenuBarStatus::updateWaiting();
    default:
      return MenuBarStatus::ready();
  }
}

}  // namespace kavori
