#pragma once

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

#include "platform/Bytes.hpp"

namespace kavori {

// One request of the passkey sheet: an assertion for `relyingParty` over
// `challenge`, with user verification required and no list of allowed
// credentials, so the authenticator offers what it holds for the relying
// party.
struct PasskeyAssertionRequest {
  std::string relyingParty;
  // As the token endpoint gave it: no hashing or re-encoding on the way.
  Bytes challenge;
};

// What an authenticator answered, as it answered it: each field raw bytes;
// authenticator data and signature nothing when it gave none.
struct PasskeySheetAssertion {
  Bytes credentialId;
  // The client data exactly as the authenticator signed its hash.
  Bytes rawClientDataJSON;
  std::optional<Bytes> rawAuthenticatorData;
  std::optional<Bytes> signature;
};

// Where the passkey sheet gets its assertions: security keys, or in builds
// for the local back end its software phone. Called on the core executor,
// one request at a time.
class PasskeySheetBackEnd {
 public:
  virtual ~PasskeySheetBackEnd() = default;

  // Throws ASAuthorizationError's cancel (1001) when the person cancelled,
  // CancellationError when the calling task was, and the back end's own
  // error for every other failure.
  virtual asio::awaitable<PasskeySheetAssertion> assertion(PasskeyAssertionRequest request) = 0;
};

}  // namespace kavori
