#include "passkey-crypto/COSEPublicKeyEncoder.hpp"

#include <array>
#include <cstdint>

namespace kavori {
namespace {

constexpr std::size_t coordinateLength = 32;

// Registered with the server and compared byte for byte: the CBOR is written
// out here rather than produced by an encoder whose map order could differ.
constexpr std::array<std::uint8_t, 10> head{0xA5, 0x01, 0x02, 0x03, 0x26,
                                            0x20, 0x01, 0x21, 0x58, 0x20};
constexpr std::array<std::uint8_t, 3> yLabel{0x22, 0x58, 0x20};

}  // namespace

std::string COSEPublicKeyEncoder::EncodingError::description() const {
  return "a P-256 public key needs two 32-byte coordinates (or their 65-byte uncompressed point)";
}

Bytes COSEPublicKeyEncoder::encodeES256(ByteView x963Representation) {
  if (x963Representation.size() != 1 + 2 * coordinateLength || x963Representation[0] != 0x04) {
    throw EncodingError::invalidCoordinateLength();
  }
  return encodeES256(x963Representation.subspan(1, coordinateLength),
                     x963Representation.subspan(1 + coordinateLength, coordinateLength));
}

Bytes COSEPublicKeyEncoder::encodeES256(ByteView x, ByteView y) {
  if (x.size() != coordinateLength || y.size() != coordinateLength) {
    throw EncodingError::invalidCoordinateLength();
  }
  Bytes key;
  key.reserve(length);
  key.insert(key.end(), head.begin(), head.end());
  key.insert(key.end(), x.begin(), x.end());
  key.insert(key.end(), yLabel.begin(), yLabel.end());
  key.insert(key.end(), y.begin(), y.end());
  return key;
}

}  // namespace kavori
