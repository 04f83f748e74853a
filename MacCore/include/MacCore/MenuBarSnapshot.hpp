#pragma once

#include <exception>
#include <optional>
#include <vector>

#include "AppFoundation/DeviceFact.hpp"
#include "MacCore/EmptyList.hpp"
#include "MacCore/MacLook.hpp"
#include "MacCore/MenuBarStatus.hpp"
#include "MacCore/OrbadgeRow.hpp"
#include "MacCore/PasskeyPassState.hpp"
#include "MacCore/SessionRead.hpp"
#include "MacCore/SetupState.hpp"
#include "Passkeys/PasskeyRows.hpp"
#include "platform/Date.hpp"

namespace kavori {

// What the menu-bar icon and the popover show, derived from one look of the
// Mac. A plain value: the model publishes a new one only when it differs.
struct MenuBarSnapshot {
  MenuBarStatus status = MenuBarStatus::ready();
  SessionRead session = SessionRead::unreadable();
  // Sorted (OrbadgeRow::sortsBefore).
  std::vector<OrbadgeRow> orbadges;
  // Why there are no rows; nothing when the list is not to be explained.
  std::optional<EmptyList> emptyList;
  std::optional<Date> lastSynced;

  // What is shown before the first look: ready, the session unreadable, no
  // rows, no reason, no last sync.
  static MenuBarSnapshot initial() { return {}; }

  // `setupState` is the setup memory as read once for this look; it matters
  // only while no session is stored.
  static MenuBarSnapshot make(const MacLook& look, SetupState setupState);

  // The rows while a session is held: the Orbadges a running pass registers,
  // replaced by the rows of a record written under this session (or under
  // none, the older form), one row per Orbadge, sorted.
  static std::vector<OrbadgeRow> rows(const SessionRead& session,
                                      const std::optional<PasskeyRows>& record,
                                      const PasskeyPassState& pass);

  // The fact to report when this snapshot replaces `shown`: the list has just
  // turned into "could not load" because of `rowsFailure`. Reported once when
  // the list fails, not again while it stays failed, and not while rows are
  // shown.
  std::optional<DeviceFact> homeLoadFailure(const std::exception_ptr& rowsFailure,
                                            const MenuBarSnapshot& shown) const;

  bool operator==(const MenuBarSnapshot&) const = default;
};

}  // namespace kavori
