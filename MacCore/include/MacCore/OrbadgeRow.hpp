#pragma once

#include <string>

namespace kavori {

// One line of the popover's list of Orbadges.
struct OrbadgeRow {
  // Whether a passkey for the Orbadge is being created now.
  enum class Passkey { registering, ready };

  // The Orbadge's id.
  std::string id;
  // The issuing organization's name, as the passkey row records it.
  std::string organization;
  // The job title or the e-mail; may be empty.
  std::string detail;
  Passkey passkey = Passkey::ready;

  bool operator==(const OrbadgeRow&) const = default;
};

}  // namespace kavori
