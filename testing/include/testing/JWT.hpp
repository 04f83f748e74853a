#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

#include "platform/Bytes.hpp"

namespace kavori::testing {

// The JSON of one segment (0: header, 1: claims) of a compact JWS; null when
// the segment is not base64url JSON.
inline nlohmann::json jwtPart(std::string_view jwt, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = jwt.find('.', start) + 1;
  const auto end = jwt.find('.', start);
  Bytes bytes;
  if (!base64URLDecodeText(jwt.substr(start, end - start), bytes)) return nlohmann::json();
  return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

}  // namespace kavori::testing
