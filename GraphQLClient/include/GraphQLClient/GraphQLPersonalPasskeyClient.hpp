#pragma once

#include "GraphQLClient/KavoriGraphQL.hpp"
#include "Passkeys/PersonalPasskeyAPI.hpp"

namespace kavori {

// Registration of the person's own passkey over the GraphQL API, always
// without an attestation. Failures as for GraphQLPasskeyRegistrationClient.
class GraphQLPersonalPasskeyClient final : public PersonalPasskeyAPI {
 public:
  explicit GraphQLPersonalPasskeyClient(KavoriGraphQL graphQL) : graphQL_(std::move(graphQL)) {}

  asio::awaitable<std::string> requestPersonalPasskeyChallenge(std::string deviceId) override;
  asio::awaitable<RegisteredPersonalPasskey> registerPersonalPasskey(
      RegisterPersonalPasskeyRequest request) override;

 private:
  KavoriGraphQL graphQL_;
};

}  // namespace kavori
