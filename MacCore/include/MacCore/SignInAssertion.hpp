#pragma once

#include "platform/Bytes.hpp"

namespace kavori {

// The assertion the person's phone passkey made for the sign-in, as the
// system passkey sheet hands it over. Raw bytes throughout: they are
// base64url-encoded only on the wire.
struct SignInAssertion {
  // The phone passkey's raw credential id.
  Bytes credentialId;
  // The client data exactly as the authenticator signed it.
  Bytes clientDataJSON;
  Bytes authenticatorData;
  // As the authenticator produced it.
  Bytes signature;

  bool operator==(const SignInAssertion&) const = default;
};

}  // namespace kavori
