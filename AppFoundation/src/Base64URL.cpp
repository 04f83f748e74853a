#include "AppFoundation/Base64URL.hpp"

namespace kavori {

std::string base64URLEncode(ByteView bytes) {
  std::string text = base64Encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') {
      c = '-';
    } else if (c == '/') {
      c = '_';
    }
  }
  return text;
}

std::optional<Bytes> base64URLDecode(std::string_view text) {
  std::string standard(text);
  for (char& c : standard) {
    if (c == '-') {
      c = '+';
    } else if (c == '_') {
      c = '/';
    }
  }
  standard.append((4 - standard.size() % 4) % 4, '=');
  Bytes out;
  if (!base64Decode(standard, out)) return std::nullopt;
  return out;
}

}  // namespace kavori
