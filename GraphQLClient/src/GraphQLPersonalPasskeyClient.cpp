#include "GraphQLClient/GraphQLPersonalPasskeyClient.hpp"

#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/MutationSequence.hpp"
#include "GraphQLClient/PasskeyRefusal.hpp"
#include "graphql-schema/PayloadErrors.hpp"
#include "graphql-schema/generated/RegisterPersonalPasskeyMutation.hpp"
#include "graphql-schema/generated/RequestPersonalPasskeyChallengeMutation.hpp"

namespace kavori {

using graphql::GraphQLNullable;
using GraphQLSchema::DeviceAttestationInput;
using GraphQLSchema::RegisterPersonalPasskeyInput;
using GraphQLSchema::RegisterPersonalPasskeyMutation;
using GraphQLSchema::RequestPersonalPasskeyChallengeInput;
using GraphQLSchema::RequestPersonalPasskeyChallengeMutation;

asio::awaitable<std::string> GraphQLPersonalPasskeyClient::requestPersonalPasskeyChallenge(
    std::string deviceId) {
  RequestPersonalPasskeyChallengeMutation mutation(
      RequestPersonalPasskeyChallengeInput(std::move(deviceId)));
  const RequestPersonalPasskeyChallengeMutation::Data data =
      co_await performMutation(graphQL_, std::move(mutation), "RequestPersonalPasskeyChallenge");
  const auto payload = data.requestPersonalPasskeyChallenge();
  co_return passkeyPayloadValue(GraphQLSchema::readPayload(payload.errors(), payload.challenge()));
}

asio::awaitable<RegisteredPersonalPasskey> GraphQLPersonalPasskeyClient::registerPersonalPasskey(
    RegisterPersonalPasskeyRequest request) {
  // The personal passkey is registered without an attestation, whatever the
  // material holds.
  RegisterPersonalPasskeyMutation mutation(RegisterPersonalPasskeyInput(
      std::move(request.deviceId), std::move(request.material.devicePublicKey),
      std::move(request.material.credentialId), std::move(request.challenge),
      GraphQLNullable<DeviceAttestationInput>::absent()));
  const RegisterPersonalPasskeyMutation::Data data =
      co_await performMutation(graphQL_, std::move(mutation), "RegisterPersonalPasskey");
  const auto payload = data.registerPersonalPasskey();
  const auto registered =
      passkeyPayloadValue(GraphQLSchema::readPayload(payload.errors(), payload.personalPasskey()));
  co_return RegisteredPersonalPasskey{registered.credentialId(), registered.userHandle()};
}

}  // namespace kavori
