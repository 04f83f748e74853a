/*
 * Ties the two app states to fixed texts and back; the way back looks through the list of cases,
 * so a new state has to be added there too.
 */
#include "AppFoundation/AppState.hpp"

#include "RawValues.hpp"

namespace kavori {

std::string_view rawValue(AppState value) {
  switch (value) {
    case AppState::active:
      return "active";
    case AppState::background:
      return "background";
  }
  return {};
}

std::optional<AppState> appState(std::string_view rawValue) {
  return caseWithRawValue(allAppStates(), rawValue);
}

const std::vector<AppState>& allAppStates() {
  static const std::vector<AppState> cases{AppState::active, AppState::background};
  return cases;
}

}  // namespace kavori
