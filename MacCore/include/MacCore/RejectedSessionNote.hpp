#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/UserDefaults.hpp"

namespace kavori {

// The note through which the extension tells the app that the server
// rejected a session: the key thumbprint of that session, as a text in the
// app group's defaults. The extension treats the noted session as none; the
// app ends it and clears the note.
//
// Leaving and clearing never fail: a note that is not written only leaves
// the app to find the rejection on its own next refresh, and one that is not
// cleared names a session that is no longer held.
class RejectedSessionNote {
 public:
  static constexpr std::string_view key = "rejected-session";

  // `defaults` is the app group's suite.
  explicit RejectedSessionNote(std::shared_ptr<UserDefaults> defaults)
      : defaults_(std::move(defaults)) {}

  // The noted thumbprint; nothing when there is no note or it is no text
  // (which stays in place).
  std::optional<std::string> session() const;
  // Notes `thumbprint`, replacing any earlier note.
  void leave(const std::string& thumbprint) const;
  void clear() const;

 private:
  std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace kavori
