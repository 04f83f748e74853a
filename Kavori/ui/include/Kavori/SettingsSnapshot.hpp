#pragma once

#include <optional>

#include "MacCore/DetailedDiagnosticsSwitch.hpp"
#include "MacCore/LoginItemStatus.hpp"
#include "MacCore/ProfessionalPasskeys.hpp"
#include "MacCore/SessionRead.hpp"
#include "MacCore/UpdateLine.hpp"
#include "platform/Date.hpp"

namespace kavori {

// What the popover's settings page shows of the menu-bar model, read in one
// go on the core.
struct SettingsSnapshot {
  SessionRead::Case session = SessionRead::Case::unreadable;
  std::optional<ProfessionalPasskeys::Name> linkedPerson;
  std::optional<Date> lastSynced;
  LoginItemStatus openAtLogin = LoginItemStatus::notRegistered;
  DetailedDiagnosticsSwitch detailedDiagnostics = DetailedDiagnosticsSwitch::notOffered();
  // Nothing without an update feed.
  std::optional<UpdateLine> updateLine;

  bool operator==(const SettingsSnapshot&) const = default;
};

}  // namespace kavori
