#pragma once

#include "platform/Bytes.hpp"
#include "platform/SHA256.hpp"

namespace kavori {

// The hash that binds an App Attest attestation to one new passkey: what the
// attestation attests as its client data hash.
struct DeviceAttestationBinding {
  DeviceAttestationBinding() = delete;

  // SHA-256 over the three values joined in this order, with no separators or
  // length prefixes: the raw challenge bytes the server issued (decoded from
  // its base64url text), the 77-byte COSE key and the 32 raw credential id
  // bytes. No length is checked. Safe from any thread.
  static SHA256Digest clientDataHash(ByteView passkeyChallenge, ByteView devicePublicKey,
                                     ByteView credentialId);
};

}  // namespace kavori
