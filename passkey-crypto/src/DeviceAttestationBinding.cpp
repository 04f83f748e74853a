/*
 * Joins the challenge, the public key and the credential id in one buffer and hashes that buffer
 * in a single call.
 */
#include "passkey-crypto/DeviceAttestationBinding.hpp"

namespace kavori {

SHA256Digest DeviceAttestationBinding::clientDataHash(ByteView passkeyChallenge,
                                                      ByteView devicePublicKey,
                                                      ByteView credentialId) {
  Bytes joined;
  // Reserving the total avoids regrowth; three empty views give the digest of no bytes.
  joined.reserve(passkeyChallenge.size() + devicePublicKey.size() + credentialId.size());
  joined.insert(joined.end(), passkeyChallenge.begin(), passkeyChallenge.end());
  joined.insert(joined.end(), devicePublicKey.begin(), devicePublicKey.end());
  joined.insert(joined.end(), credentialId.begin(), credentialId.end());
  return sha256(joined);
}

}  // namespace kavori
