#pragma once

#include <string>

namespace kavori {

enum class GraphQLOperationType { query, mutation };

// One operation as it goes to the server.
struct GraphQLRequest {
  GraphQLOperationType type = GraphQLOperationType::query;
  std::string operationName;
  // The JSON body, as the operation model writes it: "operationName",
  // "query", "variables" for an operation that has any, "extensions".
  std::string body;
  // What the store keeps the answer under (GraphQLStore::recordKey).
  std::string recordKey;

  bool operator==(const GraphQLRequest&) const = default;
};

}  // namespace kavori
