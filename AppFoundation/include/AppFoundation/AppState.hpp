#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kavori {

// Whether the app became active or went to the background.
enum class AppState { active, background };

std::string_view rawValue(AppState value);
// Nothing for a text that is not exactly one of the raw values.
std::optional<AppState> appState(std::string_view rawValue);
// Every case, in declaration order.
const std::vector<AppState>& allAppStates();

}  // namespace kavori
