#include "Passkeys/PasskeyIdentityProjection.hpp"

#include <algorithm>
#include <unordered_map>

namespace kavori {

std::string PasskeyIdentityProjection::organizationName(
    const Orbadge& orbadge, const std::optional<std::string>& environmentLabel) {
  const std::string& name = orbadge.organization().name();
  if (!environmentLabel) return name;
  return name + " (" + *environmentLabel + ")";
}

std::vector<PasskeyRow> PasskeyIdentityProjection::rows(
    const Person& person, const PasskeyListing::Passkeys& passkeys,
    const std::optional<std::string>& environmentLabel) {
  using Entry = const PasskeyListing::Passkeys::value_type*;
  std::unordered_map<std::string, std::vector<Entry>> byOrbadge;
  for (const auto& entry : passkeys) byOrbadge[entry.first.orbadgeId()].push_back(&entry);

  std::vector<PasskeyRow> rows;
  for (const Orbadge& orbadge : person.orbadges()) {
    const auto group = byOrbadge.find(orbadge.id());
    if (group == byOrbadge.end()) continue;
    std::vector<Entry>& entries = group->second;
    // A slot names one Orbadge and one relying party, so no two are equal here.
    std::sort(entries.begin(), entries.end(),
              [](Entry a, Entry b) { return a->first.rpId() < b->first.rpId(); });
    const std::string organization = organizationName(orbadge, environmentLabel);
    for (const Entry entry : entries) {
      const Passkey& passkey = entry->second;
      rows.push_back(PasskeyRow{
          .orbadgeId = orbadge.id(),
          .credentialId = passkey.credentialId(),
          .userHandle = passkey.userHandle(),
          // The passkey's own relying party, not its slot's.
          .rpId = passkey.rpId(),
          .organizationName = organization,
          .holderName = person.fullName(),
          .jobTitle = orbadge.jobTitle(),
          .email = orbadge.email(),
          .brandColor = orbadge.organization().brandColor(),
      });
    }
  }
  return rows;
}

}  // namespace kavori
