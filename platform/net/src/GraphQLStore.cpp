#include "platform/GraphQLStore.hpp"

namespace kavori {

std::string GraphQLStore::recordKey(std::string_view operationName,
                                    const std::optional<nlohmann::ordered_json>& variables) {
  if (!variables) return std::string(operationName);
  return std::string(operationName) + "(" + variables->dump() + ")";
}

std::optional<nlohmann::json> GraphQLStore::read(const GraphQLRequest& request) const {
  const std::string& key = request.recordKey;
  GraphQLRecords found = records_->load({key});
  const auto it = found.find(key);
  if (it == found.end()) return std::nullopt;
  return std::move(it->second);
}

void GraphQLStore::write(const GraphQLRequest& request, const nlohmann::json& data) const {
  records_->merge(GraphQLRecords{{request.recordKey, data}});
}

}  // namespace kavori
