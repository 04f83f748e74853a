#pragma once

#include <optional>
#include <string>

#include "platform/Bytes.hpp"

namespace kavori {

// An identifier item's text: nothing for no item, an empty one, or bytes that
// are not UTF-8.
std::optional<std::string> identifierText(const std::optional<Bytes>& item);

}  // namespace kavori
