#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "graphql-schema/Execution.hpp"
#include "graphql-schema/Operation.hpp"
#include "platform/GraphQLError.hpp"
#include "platform/GraphQLResponse.hpp"

namespace kavori {

// One answer to an operation, its data read through the operation's
// selections.
template <graphql::GraphQLOperation Operation>
struct GraphQLResult {
  std::optional<typename Operation::Data> data;
  std::vector<GraphQLError> errors;
  GraphQLResponseSource source = GraphQLResponseSource::server;

  // Throws DecodingError when the data does not match the selections: then
  // no part of the answer is used.
  static GraphQLResult of(GraphQLResponse response) {
    GraphQLResult result{std::nullopt, std::move(response.errors), response.source};
    if (response.data) result.data.emplace(graphql::executeAnswer<Operation>(*response.data));
    return result;
  }
};

}  // namespace kavori
