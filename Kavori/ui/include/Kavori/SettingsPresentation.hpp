#pragma once

#include <optional>
#include <string>

#include "Kavori/LocalDates.hpp"
#include "Kavori/SettingsSnapshot.hpp"
#include "Kavori/UIStrings.hpp"

namespace kavori {

// The settings page's header, this computer's card and its open-at-login
// switch, as the page draws them.
struct SettingsPresentation {
  struct Person {
    std::string name;
    std::string initials;
    bool operator==(const Person&) const = default;
  };

  // "Synced 5 minutes ago"; nothing before the first sync.
  std::optional<std::string> synced;
  // The linked person, shown with an avatar over the host line; without one
  // the card shows the computer and its name.
  std::optional<Person> person;
  // The computer's name, or "This computer" when it has none.
  std::string hostName;
  // "On " and the computer's name, under the person's name.
  std::string hostLine;
  // A session is held, so the card offers "Sign out".
  bool offersSignOut = false;
  bool openAtLogin = false;
  // The desktop refused the login item: "Kavori can’t open at login."
  bool loginItemRefused = false;

  bool operator==(const SettingsPresentation&) const = default;
};

// `hostName` is the computer's own name (empty when it has none); `now`
// dates the synced text.
SettingsPresentation presentSettings(const SettingsSnapshot& snapshot, const std::string& hostName,
                                     Date now, const LocalDates& dates,
                                     const UIStrings& texts = {});

}  // namespace kavori
