#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "graphql-schema/Operation.hpp"

namespace kavori::graphql {

// The JSON body of a GraphQL request: "operationName" and "query" always,
// "variables" only for an operation that has variables, and "extensions"
// when the client names itself there. Members of every object, the input
// objects included, appear in ascending key order.
std::string writeRequestBody(
    std::string_view operationName, std::string_view query,
    const std::optional<Variables>& variables,
    const std::optional<nlohmann::ordered_json>& extensions = std::nullopt);

template <GraphQLOperation Operation>
std::string requestBody(const Operation& operation,
                        const std::optional<nlohmann::ordered_json>& extensions = std::nullopt) {
  return writeRequestBody(Operation::operationName, Operation::queryDocument, operation.variables(),
                          extensions);
}

}  // namespace kavori::graphql
