#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Passkeys/PasskeyRow.hpp"
#include "identity/Orbadge.hpp"
#include "identity/PasskeyListing.hpp"
#include "identity/Person.hpp"

namespace kavori {

// The passkey rows made from the person's Orbadges and the passkeys the
// server lists for this computer.
struct PasskeyIdentityProjection {
  PasskeyIdentityProjection() = delete;

  // The organization's name; with a label (the configured environment label),
  // followed by " (", the label and ")", also for an empty label.
  static std::string organizationName(const Orbadge& orbadge,
                                      const std::optional<std::string>& environmentLabel);

  // One row per listed passkey of one of the person's Orbadges: Orbadges in
  // the person's order, the passkeys of each by their slot's relying party in
  // ascending text order. Passkeys of Orbadges the person no longer holds give
  // no row.
  static std::vector<PasskeyRow> rows(const Person& person,
                                      const PasskeyListing::Passkeys& passkeys,
                                      const std::optional<std::string>& environmentLabel);
};

}  // namespace kavori
