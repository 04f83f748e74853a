/*
 * Builds the JSON text of a GraphQL request, adding extensions and variables only when they are
 * given. The whole body is rebuilt with sorted keys before encoding, so the insertion order of its
 * members does not affect the text.
 */
#include "graphql-schema/RequestBody.hpp"

#include <algorithm>
#include <vector>

#include "platform/JSONCoder.hpp"

namespace kavori::graphql {

namespace {

using ordered = nlohmann::ordered_json;

// Recurses through arrays and objects; array elements keep their order and other values are
// returned unchanged.
ordered sortedKeys(const ordered& value) {
  if (value.is_array()) {
    ordered array = ordered::array();
    for (const auto& element : value) array.push_back(sortedKeys(element));
    return array;
  }
  if (!value.is_object()) return value;
  std::vector<std::pair<std::string, const ordered*>> members;
  members.reserve(value.size());
  // The pointers refer into `value`, which stays unmodified while they are used.
  for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(it.key(), &*it);
  std::sort(members.begin(), members.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  ordered object = ordered::object();
  // An ordered object keeps insertion order, so inserting in sorted order fixes the output order.
  for (const auto& [key, member] : members) object[key] = sortedKeys(*member);
  return object;
}

}  // namespace

std::string writeRequestBody(std::string_view operationName, std::string_view query,
                             const std::optional<Variables>& variables,
                             const std::optional<nlohmann::ordered_json>& extensions) {
  ordered body = ordered::object();
  if (extensions) body["extensions"] = *extensions;
  body["operationName"] = std::string(operationName);
  body["query"] = std::string(query);
  if (variables) body["variables"] = *variables;
  return encodePlatformJSON(sortedKeys(body));
}

}  // namespace kavori::graphql
