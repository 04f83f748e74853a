#pragma once

#include <optional>
#include <ostream>

#include "AppFoundation/SessionEnd.hpp"

namespace kavori {

// What the session manager announces: a handed-over session was stored (or is
// ending before that was announced), or a session ended for a reason.
class SessionEvent {
 public:
  enum class Kind { began, ended };

  static SessionEvent began() { return SessionEvent(Kind::began, std::nullopt); }
  static SessionEvent ended(SessionEnd reason) { return SessionEvent(Kind::ended, reason); }

  Kind kind() const { return kind_; }
  // The reason of an `ended` event; nothing for `began`.
  std::optional<SessionEnd> reason() const { return reason_; }

  bool operator==(const SessionEvent&) const = default;

 private:
  SessionEvent(Kind kind, std::optional<SessionEnd> reason) : kind_(kind), reason_(reason) {}

  Kind kind_;
  std::optional<SessionEnd> reason_;
};

std::ostream& operator<<(std::ostream& out, const SessionEvent& event);

}  // namespace kavori
