#pragma once

#include "GraphQLClient/KavoriGraphQL.hpp"
#include "Passkeys/PasskeyRegistrationAPI.hpp"

namespace kavori {

// Registration of Orbadge passkeys over the GraphQL API. A refusal in the
// payload is a PasskeyRegistrationError (the first entry decides); every
// other failure a GraphQLClientError or a cancellation.
class GraphQLPasskeyRegistrationClient final : public PasskeyRegistrationAPI {
 public:
  // Which member of the attestation input carries an App Attest attestation.
  enum class AppleAttestationMethod { iOSApp, macApp };

  GraphQLPasskeyRegistrationClient(KavoriGraphQL graphQL, AppleAttestationMethod method)
      : graphQL_(std::move(graphQL)), method_(method) {}

  // The challenge text exactly as the server sent it.
  asio::awaitable<std::string> requestPasskeyChallenge(std::string deviceId, std::string orbadgeId,
                                                       std::string rpId) override;
  // The passkey as the server recorded it (its relying party and user
  // handle, not the request's).
  asio::awaitable<Passkey> createPasskeyCredential(CreatePasskeyCredentialRequest request) override;

 private:
  KavoriGraphQL graphQL_;
  AppleAttestationMethod method_;
};

}  // namespace kavori
