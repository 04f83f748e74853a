#pragma once

#include <asio/awaitable.hpp>

#include <string>

#include "Passkeys/RegisterPersonalPasskeyRequest.hpp"
#include "Passkeys/RegisteredPersonalPasskey.hpp"

namespace kavori {

// The server's side of registering the person's own passkey. Failures as for
// PasskeyRegistrationAPI.
class PersonalPasskeyAPI {
 public:
  virtual ~PersonalPasskeyAPI() = default;

  // The challenge for the personal passkey of the device `deviceId`, as the
  // base64url text the server sent.
  virtual asio::awaitable<std::string> requestPersonalPasskeyChallenge(std::string deviceId) = 0;
  virtual asio::awaitable<RegisteredPersonalPasskey> registerPersonalPasskey(
      RegisterPersonalPasskeyRequest request) = 0;
};

}  // namespace kavori
