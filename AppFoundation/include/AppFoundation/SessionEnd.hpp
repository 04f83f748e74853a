#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kavori {

// Why a session ended, as the session manager announces it and diagnostics
// report it.
enum class SessionEnd { signedOut, rejected, absent, discarded };

std::string_view rawValue(SessionEnd value);
// Nothing for a text that is not exactly one of the raw values.
std::optional<SessionEnd> sessionEnd(std::string_view rawValue);
// Every case, in declaration order.
const std::vector<SessionEnd>& allSessionEnds();

// True for the ends the person is to be told about: the server rejected the
// session, or it could no longer be found or used.
bool tellsThePerson(SessionEnd end);

}  // namespace kavori
