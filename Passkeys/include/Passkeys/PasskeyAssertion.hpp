#pragma once

#include <string>

#include "platform/Bytes.hpp"

namespace kavori {

// A finished WebAuthn assertion: every value the platform's assertion
// credential needs.
struct PasskeyAssertion {
  Bytes credentialId;
  Bytes userHandle;
  // The credential's relying party.
  std::string rpId;
  Bytes clientDataHash;
  // The 37 bytes of authenticator data.
  Bytes authenticatorData;
  // DER ECDSA over the authenticator data followed by the client data hash.
  Bytes signature;

  bool operator==(const PasskeyAssertion&) const = default;
};

}  // namespace kavori
