#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

#include "platform/Bytes.hpp"
#include "platform/GraphQLError.hpp"

namespace kavori {

enum class GraphQLResponseSource { store, server };

// One answer to an operation: its data, its GraphQL errors, and where it came
// from.
struct GraphQLResponse {
  // The "data" object; nothing when the member is absent or null.
  std::optional<nlohmann::json> data;
  // The "errors" list in order; empty when the member is absent, null or [].
  std::vector<GraphQLError> errors;
  GraphQLResponseSource source = GraphQLResponseSource::server;

  // The answer in an HTTP body. Throws GraphQLFetchError: noResult for an
  // empty body, malformedResponse for one that is not a JSON object or whose
  // "data" is not an object (or null) or whose "errors" is not a list.
  static GraphQLResponse parse(ByteView body);

  bool operator==(const GraphQLResponse&) const = default;
};

}  // namespace kavori
