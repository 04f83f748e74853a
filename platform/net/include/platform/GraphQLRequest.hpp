#pragma once

#include <nlohmann/json_fwd.hpp>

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
  // Throws when `data` is no answer to this operation (it does not match its
  // selections). An answer is offered to the store only once it passed, and
  // a stored answer that does not pass counts as none. Nothing: any data
  // passes.
  void (*check)(const nlohmann::json& data) = nullptr;

  bool operator==(const GraphQLRequest&) const = default;
};

}  // namespace kavori
