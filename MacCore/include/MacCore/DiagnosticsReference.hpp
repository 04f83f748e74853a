#pragma once

#include <string>
#include <string_view>

#include "platform/Random.hpp"

namespace kavori {

// The 32 characters of reference codes: A to Z without I and O, then 2 to 9,
// so that no character is mistaken for another when read aloud or typed.
inline constexpr std::string_view diagnosticsReferenceAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// A new reference code: four characters, a hyphen, four characters, each
// drawn uniformly from the alphabet.
std::string diagnosticsReference(RandomSource& random);

// Whether `text` has the form of a reference code. What the app-group suite
// holds may come from any program of the person, and a reference goes into
// the first line and a tag of every report.
bool isDiagnosticsReference(std::string_view text);

}  // namespace kavori
