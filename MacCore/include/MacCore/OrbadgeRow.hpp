#pragma once

#include <optional>
#include <string>

#include "platform/LocalizedCollator.hpp"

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

  // The second line of an Orbadge: its job title when there is a non-empty
  // one, else its e-mail (even an empty one), else nothing.
  static std::string detailOf(const std::optional<std::string>& jobTitle,
                              const std::optional<std::string>& email);

  // The letters in the row's badge: the first characters of the first and
  // the last word of the organization (words split at spaces only),
  // upper-cased; one for a single word, none for a blank name.
  std::string initials() const;

  // The list's order: by organization, then detail, each compared in the
  // person's language without regard to case, then by id in code-point
  // order. `collation` is the person's (LocalizedCollator::current()); a sort
  // builds it once.
  bool sortsBefore(const OrbadgeRow& other, const LocalizedCollator& collation) const;
  bool sortsBefore(const OrbadgeRow& other) const;

  bool operator==(const OrbadgeRow&) const = default;
};

}  // namespace kavori
