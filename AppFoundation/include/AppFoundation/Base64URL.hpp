#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.hpp"

namespace kavori {

// Base64url (RFC 4648 section 5) without "=" padding: how credential ids,
// challenges, assertion fields, thumbprints and proof parts travel.
std::string base64URLEncode(ByteView bytes);

// Decodes base64url, with or without its padding; nothing for any character
// outside the alphabet (whitespace included) or an impossible length.
std::optional<Bytes> base64URLDecode(std::string_view text);

}  // namespace kavori
