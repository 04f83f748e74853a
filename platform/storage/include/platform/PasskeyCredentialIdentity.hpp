#pragma once

#include <string>

#include "platform/Bytes.hpp"

namespace kavori {

// One passkey that the credential provider can answer for, as the system's
// list of the provider's credentials holds it: offered to the person before
// the provider is started, and handed back to it when picked.
struct PasskeyCredentialIdentity {
  std::string relyingPartyIdentifier;
  // What the person is shown for the passkey.
  std::string userName;
  // The raw credential id.
  Bytes credentialID;
  Bytes userHandle;
  // Handed back to the provider with the picked entry.
  std::string recordIdentifier;

  bool operator==(const PasskeyCredentialIdentity&) const = default;
};

}  // namespace kavori
