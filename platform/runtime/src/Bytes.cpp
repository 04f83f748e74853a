#include "platform/Bytes.hpp"

#include <array>

namespace kavori {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<std::int8_t, 256> makeDecodeTable(const char* alphabet) {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kStandardDecode = makeDecodeTable(kStandard);
// Base64url decoding maps "-" and "_" onto "+" and "/" and then decodes
// standard base64, so both spellings of the last two digits are accepted.
constexpr std::array<std::int8_t, 256> makeURLDecodeTable() {
  auto table = makeDecodeTable(kStandard);
  table[static_cast<unsigned char>('-')] = 62;
  table[static_cast<unsigned char>('_')] = 63;
  return table;
}
constexpr auto kURLDecode = makeURLDecodeTable();

std::string encode(ByteView bytes, const char* alphabet, bool padded) {
  const std::size_t whole = bytes.size() / 3;
  const std::size_t rest = bytes.size() % 3;
  const std::size_t length = whole * 4 + (rest == 0 ? 0 : padded ? 4 : rest + 1);
  std::string out(length, '=');
  char* o = out.data();
  const std::uint8_t* in = bytes.data();
  for (std::size_t i = 0; i < whole; ++i, in += 3, o += 4) {
    const std::uint32_t n = (in[0] << 16) | (in[1] << 8) | in[2];
    o[0] = alphabet[(n >> 18) & 63];
    o[1] = alphabet[(n >> 12) & 63];
    o[2] = alphabet[(n >> 6) & 63];
    o[3] = alphabet[n & 63];
  }
  if (rest == 1) {
    const std::uint32_t n = in[0] << 16;
    o[0] = alphabet[(n >> 18) & 63];
    o[1] = alphabet[(n >> 12) & 63];
  } else if (rest == 2) {
    const std::uint32_t n = (in[0] << 16) | (in[1] << 8);
    o[0] = alphabet[(n >> 18) & 63];
    o[1] = alphabet[(n >> 12) & 63];
    o[2] = alphabet[(n >> 6) & 63];
  }
  return out;
}

// Decodes text whose length is a multiple of four, with "=" padding only at
// its end; the bits below the last byte must be zero (canonical form).
bool decode(std::string_view text, const std::array<std::int8_t, 256>& table, Bytes& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  out.resize(text.size() / 4 * 3 - padding);
  std::uint8_t* o = out.data();
  const std::size_t groups = text.size() / 4;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  // Whole groups: four lookups, one validity test (a negative entry sets the sign bit).
  const std::size_t full = padding == 0 ? groups : groups - 1;
  for (std::size_t g = 0; g < full; ++g, in += 4, o += 3) {
    const std::int32_t a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];
    if ((a | b | c | d) < 0) return false;
    const std::uint32_t n = (static_cast<std::uint32_t>(a) << 18) |
                            (static_cast<std::uint32_t>(b) << 12) |
                            (static_cast<std::uint32_t>(c) << 6) | static_cast<std::uint32_t>(d);
    o[0] = static_cast<std::uint8_t>(n >> 16);
    o[1] = static_cast<std::uint8_t>(n >> 8);
    o[2] = static_cast<std::uint8_t>(n);
  }
  if (full < groups) {
    const std::size_t symbols = 4 - padding;
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < symbols; ++k) {
      const auto v = table[in[k]];
      if (v < 0) return false;
      n |= static_cast<std::uint32_t>(v) << (18 - 6 * k);
    }
    *o++ = static_cast<std::uint8_t>(n >> 16);
    if (symbols > 2) *o++ = static_cast<std::uint8_t>(n >> 8);
    if (symbols == 3 && (n & 0xFF) != 0) return false;
    if (symbols == 2 && (n & 0xFFFF) != 0) return false;
  }
  return true;
}

}  // namespace

std::string base64Encode(ByteView bytes) {
  return encode(bytes, kStandard, true);
}

bool base64Decode(std::string_view text, Bytes& out) {
  return decode(text, kStandardDecode, out);
}

std::string base64URLEncodeBytes(ByteView bytes, bool padded) {
  return encode(bytes, kURL, padded);
}

bool base64URLDecodeText(std::string_view text, Bytes& out) {
  if (text.size() % 4 == 0) return decode(text, kURLDecode, out);
  if (text.size() % 4 == 1) return false;
  // Text without its padding has none at all: "Zm9vYg=" is neither form.
  if (text.find('=') != std::string_view::npos) return false;
  std::string padded(text);
  padded.append(4 - text.size() % 4, '=');
  return decode(padded, kURLDecode, out);
}

std::string hexEncode(ByteView bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace kavori
