#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "graphql-schema/SchemaTypes.hpp"

namespace kavori::GraphQLSchema {

// How answer objects are identified in a normalized store.
struct SchemaConfiguration {
  // The object's "id" as text (a text as it is, a number as its decimal
  // text); nothing when it has no "id" or one of another kind. One rule for
  // every type, so the object type is not consulted; no group name.
  static std::optional<std::string> cacheKeyForObject(const graphql::ObjectType& type,
                                                      const nlohmann::json& object);
};

}  // namespace kavori::GraphQLSchema
