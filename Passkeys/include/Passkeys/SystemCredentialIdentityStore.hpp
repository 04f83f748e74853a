#pragma once

#include <asio/awaitable.hpp>

#include <vector>

#include "Passkeys/SystemCredentialIdentity.hpp"

namespace kavori {

// The system's list of the passkeys this provider can answer for.
class SystemCredentialIdentityStore {
 public:
  virtual ~SystemCredentialIdentityStore() = default;

  // Replaces the whole list with `identities` at once; an empty list removes
  // every entry. Never piecemeal.
  virtual asio::awaitable<void> replaceCredentialIdentities(
      std::vector<SystemCredentialIdentity> identities) = 0;
};

}  // namespace kavori
