/*
 * Derives an object's cache key from its "id" member alone; the object type is ignored. No key is
 * returned for a non-object, a missing id, or an id that is null, a Boolean, a list or an object.
 */
#include "graphql-schema/SchemaConfiguration.hpp"

#include <cstdint>

#include "platform/JSONCoder.hpp"

namespace kavori::GraphQLSchema {

std::optional<std::string> SchemaConfiguration::cacheKeyForObject(const graphql::ObjectType&,
                                                                  const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  const auto id = object.find("id");
  if (id == object.end()) return std::nullopt;
  if (id->is_string()) return id->get<std::string>();
  // Numbers as their shortest decimal text: 42 and 42.0 are both "42".
  if (id->is_number_unsigned()) return std::to_string(id->get<std::uint64_t>());
  // Unsigned values have returned already, so this handles the negative ones.
  if (id->is_number_integer()) return std::to_string(id->get<std::int64_t>());
  if (id->is_number_float()) return encodePlatformJSON(nlohmann::ordered_json(id->get<double>()));
  return std::nullopt;
}

}  // namespace kavori::GraphQLSchema
