#pragma once

#include <type_traits>

#include "graphql-schema/generated/DevicePasskeysQuery.hpp"
#include "graphql-schema/generated/MeQuery.hpp"

namespace kavori {

// The queries whose answers are offered to the response store: the person
// and this device's passkeys. Every other operation's never are.
template <class Operation>
struct PersistedOperation : std::false_type {};
template <>
struct PersistedOperation<GraphQLSchema::MeQuery> : std::true_type {};
template <>
struct PersistedOperation<GraphQLSchema::DevicePasskeysQuery> : std::true_type {};

}  // namespace kavori
