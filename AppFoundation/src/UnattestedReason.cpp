/*
 * Converts unattested reasons to and from raw text; parsing compares with the listed cases, so a
 * new reason needs both its text and a place in the list.
 */
#include "AppFoundation/UnattestedReason.hpp"

#include "RawValues.hpp"

namespace kavori {

std::string_view rawValue(UnattestedReason value) {
  switch (value) {
    case UnattestedReason::macOSBelow27:
      return "macos_below_27";
  }
  return {};
}

std::optional<UnattestedReason> unattestedReason(std::string_view rawValue) {
  return caseWithRawValue(allUnattestedReasons(), rawValue);
}

const std::vector<UnattestedReason>& allUnattestedReasons() {
  static const std::vector<UnattestedReason> cases{UnattestedReason::macOSBelow27};
  return cases;
}

}  // namespace kavori
