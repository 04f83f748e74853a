#pragma once

#include <asio/awaitable.hpp>

#include <optional>

#include "MacCore/SignInAssertion.hpp"
#include "platform/Bytes.hpp"

namespace kavori {

// The system's passkey sheet, through which the person signs in with the
// passkey on their phone. Shows at most one sheet at a time.
class PasskeySheet {
 public:
  virtual ~PasskeySheet() = default;

  // Shows the sheet for the auth domain with `challenge` and user
  // verification required, and gives the phone's assertion; nothing when the
  // person dismissed the sheet. Throws for every other failure: a sheet
  // already showing, an answer without authenticator data or signature, the
  // platform's error.
  virtual asio::awaitable<std::optional<SignInAssertion>> signIn(Bytes challenge) = 0;
};

}  // namespace kavori
