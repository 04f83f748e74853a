/*
 * Prints an event for reading; the reason is dereferenced only for events other than `began`.
 */
#include "auth/SessionEvent.hpp"

namespace kavori {

std::ostream& operator<<(std::ostream& out, const SessionEvent& event) {
  if (event.kind() == SessionEvent::Kind::began) return out << "began";
  return out << "ended(" << rawValue(*event.reason()) << ")";
}

}  // namespace kavori
