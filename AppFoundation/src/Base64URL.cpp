/*
 * Converts bytes to base64url text and back, with nothing as the result when a text does not
 * decode.
 */
#include "AppFoundation/Base64URL.hpp"

namespace kavori {

std::string base64URLEncode(ByteView bytes) {
  return base64URLEncodeBytes(bytes, false);
}

std::optional<Bytes> base64URLDecode(std::string_view text) {
  Bytes out;
  if (!base64URLDecodeText(text, out)) return std::nullopt;
  return out;
}

}  // namespace kavori
