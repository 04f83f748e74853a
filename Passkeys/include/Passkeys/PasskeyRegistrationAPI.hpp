#pragma once

#include <asio/awaitable.hpp>

#include <string>

#include "Passkeys/CreatePasskeyCredentialRequest.hpp"
#include "identity/Passkey.hpp"

namespace kavori {

// The server's side of registering Orbadge passkeys. Refusals the server
// states arrive as PasskeyRegistrationError; transport and GraphQL failures
// in the GraphQL layer's own errors.
class PasskeyRegistrationAPI {
 public:
  virtual ~PasskeyRegistrationAPI() = default;

  // The challenge for one Orbadge and relying party, as the base64url text
  // the server sent.
  virtual asio::awaitable<std::string> requestPasskeyChallenge(std::string deviceId,
                                                               std::string orbadgeId,
                                                               std::string rpId) = 0;
  // The passkey the server recorded for the request.
  virtual asio::awaitable<Passkey> createPasskeyCredential(
      CreatePasskeyCredentialRequest request) = 0;
};

}  // namespace kavori
