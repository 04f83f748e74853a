#pragma once

#include <optional>
#include <string_view>

namespace kavori {

// The app's remembered setup state. The raw values are what the app's
// defaults hold under "SetupState".
enum class SetupState {
  // Never set up, or the session was signed out or discarded: "notSetUp".
  notSetUp,
  // A session began through setup: "setUp".
  setUp,
  // The session of a set-up Mac was rejected by the server or lost its key:
  // "sessionLost".
  sessionEnded,
};

std::string_view rawValue(SetupState state);
// Nothing for a text that is not exactly one of the raw values (the case
// name "sessionEnded" included).
std::optional<SetupState> setupState(std::string_view rawValue);

}  // namespace kavori
