#pragma once

#include <vector>

#include "platform/PasskeyCredentialIdentity.hpp"

namespace kavori {

// The system's list of the passkeys the credential provider can answer for,
// and whether the person has turned the provider on. Both operations block
// (they touch files): call them on the worker pool. Safe from any thread.
class CredentialIdentityStore {
 public:
  struct State {
    // The person has turned the provider on.
    bool isEnabled = false;
  };

  virtual ~CredentialIdentityStore() = default;

  // Never fails: what cannot be read counts as off.
  virtual State state() const = 0;
  // Replaces the provider's whole list with `entries` at once; an empty list
  // removes every entry. Throws CredentialIdentityStoreError (unwritable);
  // the list is then as it was.
  virtual void replaceCredentialIdentityEntries(
      const std::vector<PasskeyCredentialIdentity>& entries) = 0;
};

}  // namespace kavori
