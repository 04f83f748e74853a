#pragma once

#include <string>

namespace kavori {

// One entry of the system's list of the passkeys this provider can answer
// for, in the system's terms, made from a passkey row.
struct SystemCredentialIdentity {
  std::string rpId;
  // What the system shows for the entry.
  std::string userName;
  // Base64url text, no padding.
  std::string credentialId;
  // Base64url text, no padding.
  std::string userHandle;
  // Handed back when the entry is picked: the Orbadge id of the row.
  std::string recordIdentifier;

  bool operator==(const SystemCredentialIdentity&) const = default;
};

}  // namespace kavori
