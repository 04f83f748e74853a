#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavori {

// An owned byte string: the platform's byte buffer.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string textOf(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

// Standard base64 (RFC 4648 section 4) with "=" padding, no line breaks.
std::string base64Encode(ByteView bytes);
// Strict standard base64: any character outside the alphabet, a wrong length or
// misplaced padding gives false.
bool base64Decode(std::string_view text, Bytes& out);

// The base64url alphabet (RFC 4648 section 5): `padded` false drops the
// trailing "=". Decoding accepts the text with or without its padding and is
// as strict as base64Decode otherwise.
std::string base64URLEncodeBytes(ByteView bytes, bool padded);
bool base64URLDecodeText(std::string_view text, Bytes& out);

// Lower-case hexadecimal, for logs and tests.
std::string hexEncode(ByteView bytes);

}  // namespace kavori
