/*
 * Converts session ends to and from raw text, parsing by a search through the listed cases.
 */
#include "AppFoundation/SessionEnd.hpp"

#include "RawValues.hpp"

namespace kavori {

std::string_view rawValue(SessionEnd value) {
  switch (value) {
    case SessionEnd::signedOut:
      return "signed_out";
    case SessionEnd::rejected:
      return "rejected";
    case SessionEnd::absent:
      return "absent";
    case SessionEnd::discarded:
      return "discarded";
  }
  return {};
}

std::optional<SessionEnd> sessionEnd(std::string_view rawValue) {
  return caseWithRawValue(allSessionEnds(), rawValue);
}

const std::vector<SessionEnd>& allSessionEnds() {
  static const std::vector<SessionEnd> cases{SessionEnd::signedOut, SessionEnd::rejected,
                                             SessionEnd::absent, SessionEnd::discarded};
  return cases;
}

// The person is told of a rejected or absent session; signing out and a discarded session stay
// silent, and so would a new case unless it is added here.
bool tellsThePerson(SessionEnd end) {
  return end == SessionEnd::rejected || end == SessionEnd::absent;
}

}  // namespace kavori
