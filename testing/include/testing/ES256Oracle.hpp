#pragma once

#include "platform/Bytes.hpp"

namespace kavori::testing {

// Whether `signature` (raw r||s, 64 bytes) is an ECDSA P-256 / SHA-256
// signature of `message` by the public key `x963` (0x04 || x || y). Built on
// OpenSSL alone, apart from the code under test, so that tests can check
// signatures against it.
bool es256Verifies(ByteView x963, ByteView signature, ByteView message);

// The same, with the public key given by its two coordinates (as in a JWK).
bool es256Verifies(ByteView x, ByteView y, ByteView signature, ByteView message);

}  // namespace kavori::testing
