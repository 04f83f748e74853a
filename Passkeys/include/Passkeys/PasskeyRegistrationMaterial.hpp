#pragma once

#include <optional>
#include <string>

namespace kavori {

// What the server needs to register a new device passkey, all as base64url
// text without padding.
struct PasskeyRegistrationMaterial {
  // An App Attest attestation bound to the challenge, the key and the id.
  struct AppAttestation {
    // The App Attest key's identifier.
    std::string keyId;
    std::string attestationObject;

    bool operator==(const AppAttestation&) const = default;
  };

  // The 77-byte COSE_Key of the new key (103 characters).
  std::string devicePublicKey;
  // The 32 random bytes of the credential id (43 characters); also the
  // account of the key's keychain item.
  std::string credentialId;
  // Absent for an unattested passkey.
  std::optional<AppAttestation> attestation;

  bool operator==(const PasskeyRegistrationMaterial&) const = default;
};

}  // namespace kavori
