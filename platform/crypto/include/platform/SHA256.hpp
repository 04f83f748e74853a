#pragma once

#include <array>
#include <cstdint>

#include "platform/Bytes.hpp"

namespace kavori {

// A SHA-256 digest: 32 bytes.
using SHA256Digest = std::array<std::uint8_t, 32>;

// SHA-256 (FIPS 180-4) of `data`. Safe from any thread.
SHA256Digest sha256(ByteView data);

}  // namespace kavori
