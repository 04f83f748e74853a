#include "MacCore/MenuBarSnapshot.hpp"

#include <algorithm>
#include <map>
#include <string>

#include "platform/LocalizedCollator.hpp"

namespace kavori {
namespace {

MenuBarStatus statusOf(const MacLook& look, SetupState setupState) {
  using Attention = MenuBarStatus::Attention;
  switch (look.session.kind()) {
    case SessionRead::Case::absent:
      return MenuBarStatus::needsAttention(
          setupState == SetupState::sessionEnded ? Attention::sessionEnded : Attention::notSetUp);
    case SessionRead::Case::unreadable:
      return MenuBarStatus::needsAttention(Attention::sessionEnded);
    case SessionRead::Case::held:
      break;
  }
  // A waiting update shows only once nothing needs the person's attention.
  if (!look.providerIsOn) return MenuBarStatus::needsAttention(Attention::providerOff);
  if (look.updateWaiting) return MenuBarStatus::updateWaiting();
  return MenuBarStatus::ready();
}

std::optional<EmptyList> emptyListOf(const MacLook& look, const std::vector<OrbadgeRow>& rows) {
  if (!look.session.isHeld() || !rows.empty()) return std::nullopt;
  if (std::holds_alternative<PasskeyPassState::Listing>(look.pass.value)) return std::nullopt;
  if (std::holds_alternative<PasskeyPassState::NotListed>(look.pass.value) || !look.record) {
    return EmptyList::couldNotLoad;
  }
  return EmptyList::waitingForFirstOrbadge;
}

}  // namespace

MenuBarSnapshot MenuBarSnapshot::make(const MacLook& look, SetupState setupState) {
  MenuBarSnapshot snapshot;
  snapshot.status = statusOf(look, setupState);
  snapshot.session = look.session;
  snapshot.orbadges = rows(look.session, look.record, look.pass);
  snapshot.emptyList = emptyListOf(look, snapshot.orbadges);
  snapshot.lastSynced = look.lastSynced;
  return snapshot;
}

std::vector<OrbadgeRow> MenuBarSnapshot::rows(const SessionRead& session,
                                              const std::optional<PasskeyRows>& record,
                                              const PasskeyPassState& pass) {
  if (!session.isHeld()) return {};
  std::map<std::string, OrbadgeRow> byOrbadge;
  if (const auto* registering = std::get_if<PasskeyPassState::Registering>(&pass.value)) {
    for (const OrbadgeRow& row : registering->registering) byOrbadge.insert_or_assign(row.id, row);
  }
  // Rows written under another session are not this person's list.
  if (record && record->countsUnder(*session.thumbprint())) {
    for (const PasskeyRow& row : record->credentials) {
      byOrbadge.insert_or_assign(
          row.orbadgeId,
          OrbadgeRow{row.orbadgeId, row.organizationName,
                     OrbadgeRow::detailOf(row.jobTitle, row.email), OrbadgeRow::Passkey::ready});
    }
  }
  std::vector<OrbadgeRow> sorted;
  sorted.reserve(byOrbadge.size());
  for (auto& entry : byOrbadge) sorted.push_back(std::move(entry.second));
  const LocalizedCollator collation = LocalizedCollator::current();
  std::stable_sort(sorted.begin(), sorted.end(), [&](const OrbadgeRow& x, const OrbadgeRow& y) {
    return x.sortsBefore(y, collation);
  });
  return sorted;
}

std::optional<DeviceFact> MenuBarSnapshot::homeLoadFailure(const std::exception_ptr& rowsFailure,
                                                           const MenuBarSnapshot& shown) const {
  if (!rowsFailure || emptyList != EmptyList::couldNotLoad ||
      shown.emptyList == EmptyList::couldNotLoad) {
    return std::nullopt;
  }
  return DeviceFact::homeLoadFailed(FailureCase(rowsFailure));
}

}  // namespace kavori
