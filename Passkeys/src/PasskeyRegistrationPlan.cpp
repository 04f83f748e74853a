#include "Passkeys/PasskeyRegistrationPlan.hpp"

#include <unordered_map>
#include <utility>

namespace kavori {

PasskeyRegistrationPlan::PasskeyRegistrationPlan(std::vector<std::string> listedIds,
                                                 PasskeyRows recordRead,
                                                 std::optional<std::string> currentSession,
                                                 Slots heldSlots,
                                                 const std::optional<PasskeyListing>& listing)
    : listed(std::move(listedIds)),
      record(std::move(recordRead)),
      session(std::move(currentSession)),
      held(std::move(heldSlots)) {
  const std::unordered_set<std::string> listedSet(listed.begin(), listed.end());
  static const PasskeyListing::Passkeys noPasskeys;
  const PasskeyListing::Passkeys& passkeys = listing ? listing->passkeys() : noPasskeys;

  std::unordered_map<PasskeySlot, const std::string*> recorded;
  recorded.reserve(record.credentials.size());
  for (const PasskeyRow& row : record.credentials) {
    recorded.insert_or_assign(PasskeySlot(row.orbadgeId, row.rpId), &row.credentialId);
  }

  Slots wanted;
  std::unordered_set<std::string> orbadgesWanting;
  if (listing) {
    for (const PasskeySlot& slot : listing->wanted()) {
      if (!listedSet.contains(slot.orbadgeId())) continue;
      wanted.insert(slot);
      orbadgesWanting.insert(slot.orbadgeId());
    }
  }

  for (const PasskeySlot& slot : wanted) {
    if (!passkeys.contains(slot)) toRegister.insert(slot);
  }

  for (const auto& [slot, credentialId] : recorded) {
    const bool orbadgeListed = listedSet.contains(slot.orbadgeId());
    const bool noLongerWanted = orbadgeListed && orbadgesWanting.contains(slot.orbadgeId()) &&
                                !wanted.contains(slot) && !passkeys.contains(slot);
    if (!orbadgeListed || noLongerWanted) prune.insert(slot);
  }

  for (const auto& [slot, passkey] : passkeys) {
    if (!listedSet.contains(slot.orbadgeId())) continue;
    const auto found = recorded.find(slot);
    if (found == recorded.end() || *found->second != passkey.credentialId()) adopt.insert(slot);
  }
}

bool PasskeyRegistrationPlan::changesNothing() const {
  return toRegister.empty() && prune.empty() && adopt.empty() && record.session == session;
}

bool PasskeyRegistrationPlan::operator==(const PasskeyRegistrationPlan& other) const {
  return listed == other.listed && toRegister == other.toRegister && held == other.held &&
         prune == other.prune && adopt == other.adopt;
}

}  // namespace kavori
