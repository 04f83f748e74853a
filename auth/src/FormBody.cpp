#include "auth/FormBody.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string_view>

namespace kavori {

namespace {

bool staysAsItIs(UChar32 c) {
  if (c == '-' || c == '.' || c == '_' || c == '*') return true;
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

void appendEscaped(std::string& out, std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.data());
  const std::size_t length = value.size();
  std::size_t i = 0;
  while (i < length) {
    const std::size_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // Bytes that are no UTF-8 character are escaped one by one, like any
    // character outside the set.
    if (c >= 0 && staysAsItIs(c)) {
      out.append(value.substr(start, i - start));
      continue;
    }
    for (std::size_t k = start; k < i; ++k) {
      out += '%';
      out += hex[bytes[k] >> 4];
      out += hex[bytes[k] & 0x0F];
    }
  }
}

}  // namespace

Bytes FormBody::encoded(const FormFields& fields) {
  std::string text;
  for (const auto& [name, value] : fields) {
    // Every piece holds at least its "=", so only the first finds no text.
    if (!text.empty()) text += '&';
    text += name;
    text += '=';
    appendEscaped(text, value);
  }
  return bytesOf(text);
}

}  // namespace kavori
