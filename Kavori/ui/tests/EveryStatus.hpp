#pragma once

// Each status the menu-bar model can show, by name, for the popover's
// tables.

#include "MacCore/MenuBarStatus.hpp"

namespace kavori::testing::statuses {

inline const MenuBarStatus notSetUp =
    MenuBarStatus::needsAttention(MenuBarStatus::Attention::notSetUp);
inline const MenuBarStatus sessionEnded =
    MenuBarStatus::needsAttention(MenuBarStatus::Attention::sessionEnded);
inline const MenuBarStatus providerOff =
    MenuBarStatus::needsAttention(MenuBarStatus::Attention::providerOff);
inline const MenuBarStatus updateWaiting = MenuBarStatus::updateWaiting();
inline const MenuBarStatus ready = MenuBarStatus::ready();

}  // namespace kavori::testing::statuses
