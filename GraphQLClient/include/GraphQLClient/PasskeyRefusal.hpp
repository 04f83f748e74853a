#pragma once

#include <utility>
#include <variant>

#include "GraphQLClient/GraphQLClientError.hpp"
#include "Passkeys/PasskeyRegistrationError.hpp"
#include "graphql-schema/PayloadErrors.hpp"

namespace kavori {

// The refusal a passkey mutation's first error entry stands for: an expired
// challenge, told by the exact typename, or the server's refusal with the
// entry's type, code and field as they came.
inline PasskeyRegistrationError passkeyRefusal(const GraphQLSchema::PayloadError& entry) {
  if (entry.isChallengeExpired()) return PasskeyRegistrationError::challengeExpired();
  return PasskeyRegistrationError::refused(entry.type, entry.code, entry.field);
}

// A passkey payload's reading as the caller receives it: the value, else the
// refusal thrown, else GraphQLClientError::missingData.
template <class Value>
Value passkeyPayloadValue(GraphQLSchema::PayloadReading<Value> reading) {
  if (auto* refusal = std::get_if<GraphQLSchema::PayloadError>(&reading)) {
    throw passkeyRefusal(*refusal);
  }
  if (std::holds_alternative<GraphQLSchema::MissingPayloadData>(reading)) {
    throw GraphQLClientError::missingData();
  }
  return std::get<Value>(std::move(reading));
}

}  // namespace kavori
