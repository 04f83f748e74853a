#pragma once

#include <asio/awaitable.hpp>

#include <string>
#include <vector>

#include "MacCore/ProviderIdentity.hpp"

namespace kavori {

// Asks the person which of several Orbadges answers a request.
class ProviderIdentityPicker {
 public:
  virtual ~ProviderIdentityPicker() = default;

  // The `id` of the identity the person chose among `identities` for
  // `rpId`. Fails with CancellationError when the choice is withdrawn or its
  // task cancelled.
  virtual asio::awaitable<std::string> choose(std::vector<ProviderIdentity> identities,
                                              std::string rpId) = 0;
};

}  // namespace kavori
