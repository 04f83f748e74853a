/*
 * Carries the two server steps of creating a passkey: asking for a challenge, then handing in the
 * new key's material together with that challenge. The caller runs them in this order and keeps
 * the challenge in between, since nothing is remembered here. Both answers are read the same way,
 * with the payload's errors and its value judged together.
 */
#include "GraphQLClient/GraphQLPasskeyRegistrationClient.hpp"

#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/MutationSequence.hpp"
#include "GraphQLClient/PasskeyRefusal.hpp"
#include "graphql-schema/PayloadErrors.hpp"
#include "graphql-schema/generated/CreatePasskeyCredentialMutation.hpp"
#include "graphql-schema/generated/RequestPasskeyChallengeMutation.hpp"

namespace kavori {

using graphql::GraphQLNullable;
using GraphQLSchema::CreatePasskeyCredentialInput;
using GraphQLSchema::CreatePasskeyCredentialMutation;
using GraphQLSchema::DeviceAttestationInput;
using GraphQLSchema::RequestPasskeyChallengeInput;
using GraphQLSchema::RequestPasskeyChallengeMutation;

namespace {

GraphQLNullable<DeviceAttestationInput> attestationInput(
    const std::optional<PasskeyRegistrationMaterial::AppAttestation>& attestation,
    GraphQLPasskeyRegistrationClient::AppleAttestationMethod method) {
  // Without an attestation the field is left out, not sent as null.
  if (!attestation) return GraphQLNullable<DeviceAttestationInput>::absent();
  using Method = GraphQLPasskeyRegistrationClient::AppleAttestationMethod;
  // The method decides only which input field carries the attestation; key id and attestation
  // object are the same in both. Every method other than macApp takes the second form.
  if (method == Method::macApp) {
    return DeviceAttestationInput::appleMacAppAttestation(
        {attestation->keyId, attestation->attestationObject});
  }
  return DeviceAttestationInput::appleAppAttestation(
      {attestation->keyId, attestation->attestationObject});
}

}  // namespace

asio::awaitable<std::string> GraphQLPasskeyRegistrationClient::requestPasskeyChallenge(
    std::string deviceId, std::string orbadgeId, std::string rpId) {
  RequestPasskeyChallengeMutation mutation(
      RequestPasskeyChallengeInput(std::move(deviceId), std::move(orbadgeId), std::move(rpId)));
  const RequestPasskeyChallengeMutation::Data data =
      co_await performMutation(graphQL_, std::move(mutation), "RequestPasskeyChallenge");
  const auto payload = data.requestPasskeyChallenge();
  // Errors and challenge go in as a pair, so the challenge is not returned without its errors
  // having been handed over too.
  co_return passkeyPayloadValue(GraphQLSchema::readPayload(payload.errors(), payload.challenge()));
}

asio::awaitable<Passkey> GraphQLPasskeyRegistrationClient::createPasskeyCredential(
    CreatePasskeyCredentialRequest request) {
  // A reference into `request`, not a copy: the moves below empty the caller's parameter field by
  // field, so none of the moved fields may be read after the mutation is built.
  auto& material = request.material;
  // The attestation is the exception among the material's fields: it is passed by const reference
  // and its parts are copied.
  CreatePasskeyCredentialMutation mutation(CreatePasskeyCredentialInput(
      std::move(request.orbadgeId), std::move(request.deviceId),
      std::move(material.devicePublicKey), std::move(material.credentialId),
      std::move(request.challenge), attestationInput(material.attestation, method_),
      std::move(request.rpId)));
  const CreatePasskeyCredentialMutation::Data data =
      co_await performMutation(graphQL_, std::move(mutation), "CreatePasskeyCredential");
  const auto payload = data.createPasskeyCredential();
  const auto credential =
      passkeyPayloadValue(GraphQLSchema::readPayload(payload.errors(), payload.credential()));
  // Built from the credential the server returned, not from the material sent, so the ids and the
  // user handle are those the server holds.
  co_return Passkey(credential.id(), credential.credentialId(), credential.rpId(),
                    credential.userHandle());
}

}  // namespace kavori
