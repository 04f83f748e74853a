#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kavori {

// Why device passkeys are minted without an attestation.
enum class UnattestedReason { macOSBelow27 };

std::string_view rawValue(UnattestedReason value);
// Nothing for a text that is not exactly one of the raw values.
std::optional<UnattestedReason> unattestedReason(std::string_view rawValue);
// Every case, in declaration order.
const std::vector<UnattestedReason>& allUnattestedReasons();

}  // namespace kavori
