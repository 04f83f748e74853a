/*
 * Maps setup states to text and back. The text for sessionEnded is "sessionLost"; parsing compares
 * against rawValue's own output, so both directions agree, and unknown text gives nullopt.
 */
#include "MacCore/SetupState.hpp"

namespace kavori {

std::string_view rawValue(SetupState state) {
  switch (state) {
    case SetupState::notSetUp:
      return "notSetUp";
    case SetupState::setUp:
      return "setUp";
    case SetupState::sessionEnded:
      return "sessionLost";
  }
  return {};
}

std::optional<SetupState> setupState(std::string_view rawValue) {
  for (const SetupState state :
       {SetupState::notSetUp, SetupState::setUp, SetupState::sessionEnded}) {
    if (kavori::rawValue(state) == rawValue) return state;
  }
  return std::nullopt;
}

}  // namespace kavori
