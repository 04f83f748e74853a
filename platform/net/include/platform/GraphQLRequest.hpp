#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace kavori {

enum class GraphQLOperationType { query, mutation };

// One operation as it goes to the server: its name, the document text (the
// operation's definition with the fragments it uses) and its variables.
struct GraphQLRequest {
  GraphQLOperationType type = GraphQLOperationType::query;
  std::string operationName;
  std::string document;
  // Nothing for an operation without variables: the body then has no
  // "variables" member at all.
  std::optional<nlohmann::ordered_json> variables;

  bool operator==(const GraphQLRequest&) const = default;
};

}  // namespace kavori
