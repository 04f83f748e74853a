#pragma once

#include <string>
#include <string_view>

#include "platform/Bytes.hpp"

namespace kavori::testing {

// The bytes of a published test vector written in hexadecimal.
inline Bytes fromHex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

}  // namespace kavori::testing
