#pragma once

#include <string_view>

#include "platform/Bytes.hpp"

namespace kavori {

// The client data of a passkey assertion for `relyingParty`, byte for byte as
// the system's sheet composes it for a sign-in on the relying party's own
// site:
//   {"type":"webauthn.get","challenge":"<base64url, no padding>",
//    "origin":"https://<relying party>","crossOrigin":false}
// (one line, no spaces). The authenticator signs its SHA-256, and the server
// reads the challenge and origin back from these bytes.
Bytes assertionClientDataJSON(const Bytes& challenge, std::string_view relyingParty);

}  // namespace kavori
