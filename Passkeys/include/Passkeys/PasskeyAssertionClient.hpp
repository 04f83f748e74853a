#pragma once

#include <asio/awaitable.hpp>

#include <string>

#include "Passkeys/PasskeyAssertion.hpp"
#include "Passkeys/SigningCredential.hpp"

namespace kavori {

// Makes one passkey assertion on this computer.
class PasskeyAssertionClient {
 public:
  virtual ~PasskeyAssertionClient() = default;

  // The assertion by `credential` over the client data hash (base64url text).
  // Throws PasskeyAssertionError, the byte formats' errors, or what the
  // signing passes on.
  virtual asio::awaitable<PasskeyAssertion> assertion(SigningCredential credential,
                                                      std::string clientDataHash) = 0;
};

}  // namespace kavori
