#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Bytes.hpp"
#include "platform/Error.hpp"

namespace kavori {

// A P-256 public key in the COSE_Key form a new passkey registers with: a
// CBOR map of five pairs, always 77 bytes.
//
//   A5              map of 5 pairs
//   01 02           key type: EC2
//   03 26           algorithm: ES256 (-7)
//   20 01           curve: P-256
//   21 58 20 <x>    x coordinate, 32 bytes big-endian
//   22 58 20 <y>    y coordinate, 32 bytes big-endian
//
// Pure functions; safe from any thread.
struct COSEPublicKeyEncoder {
  COSEPublicKeyEncoder() = delete;

  static constexpr std::size_t length = 77;

  enum class EncodingErrorCase { invalidCoordinateLength };

  class EncodingError final : public CaseError<EncodingError, EncodingErrorCase> {
   public:
    static EncodingError invalidCoordinateLength() { return EncodingError(); }

    static std::string_view caseName(EncodingErrorCase) { return "invalidCoordinateLength"; }
    std::string description() const override;

    bool operator==(const EncodingError&) const { return true; }

   private:
    EncodingError() : CaseError(EncodingErrorCase::invalidCoordinateLength) {}
  };

  // From the uncompressed point (0x04, x, y: 65 bytes). Anything else, a
  // compressed point or a bare 64-byte key included, throws
  // invalidCoordinateLength.
  static Bytes encodeES256(ByteView x963Representation);

  // From the two coordinates; each must have exactly 32 bytes, else
  // invalidCoordinateLength.
  static Bytes encodeES256(ByteView x, ByteView y);
};

}  // namespace kavori

template <>
struct std::hash<kavori::COSEPublicKeyEncoder::EncodingError> {
  std::size_t operator()(const kavori::COSEPublicKeyEncoder::EncodingError&) const noexcept {
    return 0;
  }
};
