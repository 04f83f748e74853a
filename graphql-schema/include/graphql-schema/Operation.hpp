#pragma once

#include <concepts>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace kavori::graphql {

enum class OperationKind { query, mutation };
std::string_view operationKindName(OperationKind kind);

// An operation's variables: a JSON object from variable name to value, in the
// document's order.
using Variables = nlohmann::ordered_json;

// What every generated operation gives the runtime and the client: its name
// and kind, the text it sends (its definition followed by the fragments it
// uses), its variables (none for an operation without variables, which is
// not the same as an empty object) and its root selection set.
template <class Operation>
concept GraphQLOperation = requires(const Operation& operation) {
  { Operation::operationName } -> std::convertible_to<std::string_view>;
  { Operation::operationKind } -> std::convertible_to<OperationKind>;
  { Operation::definition } -> std::convertible_to<std::string_view>;
  { Operation::queryDocument } -> std::convertible_to<std::string_view>;
  { operation.variables() } -> std::same_as<std::optional<Variables>>;
  typename Operation::Data;
};

// Two values of one operation are equal when both have no variables or when
// their variables' JSON forms are equal.
bool operationVariablesEqual(const std::optional<Variables>& a, const std::optional<Variables>& b);
// Takes in the kind, the name, a presence mark for the variables and then
// their JSON form.
std::size_t operationHash(OperationKind kind, std::string_view name,
                          const std::optional<Variables>& variables);

}  // namespace kavori::graphql

// Operations hash through their own rule, so they key hash maps as is.
template <kavori::graphql::GraphQLOperation T>
requires requires(const T& operation) {
  operation.hashValue();
}
struct std::hash<T> {
  std::size_t operator()(const T& operation) const { return operation.hashValue(); }
};
