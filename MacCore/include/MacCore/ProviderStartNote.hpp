#pragma once

#include <memory>
#include <string_view>

#include "platform/Date.hpp"
#include "platform/UserDefaults.hpp"

namespace kavori {

// The note the extension leaves in the app group's defaults when it opens
// the app after the server rejected the session: the moment it started
// opening it, as a date. The app takes the note when it is opened; a note
// counts only while it is fresh.
//
// Leaving, taking and withdrawing never fail: a defaults write that does not
// happen leaves the note as it was, which the next take sorts out by its age.
class ProviderStartNote {
 public:
  static constexpr std::string_view key = "started-by-the-passkey-provider";
  // How long a note counts after it was left, both ends included.
  static constexpr TimeInterval standsFor = 60;

  // `defaults` is the app group's suite.
  explicit ProviderStartNote(std::shared_ptr<UserDefaults> defaults)
      : defaults_(std::move(defaults)) {}

  // Stores `at`, replacing any earlier note.
  void leave(Date at) const;
  // Whether a note counts at `now`: one left 0 to 60 s before. A date is
  // removed whatever its age (also one in the future); a value that is not a
  // date stays and counts as no note.
  bool take(Date now) const;
  // Removes the note.
  void withdraw() const;

 private:
  std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace kavori
