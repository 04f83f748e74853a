#include "platform/GraphQLStore.hpp"

namespace kavori {

std::string GraphQLStore::recordKey(const GraphQLRequest& request) {
  if (!request.variables) return request.operationName;
  return request.operationName + "(" + request.variables->dump() + ")";
}

std::optional<nlohmann::ordered_json> GraphQLStore::read(const GraphQLRequest& request) const {
  const std::string key = recordKey(request);
  GraphQLRecords found = records_->load({key});
  const auto it = found.find(key);
  if (it == found.end()) return std::nullopt;
  return std::move(it->second);
}

void GraphQLStore::write(const GraphQLRequest& request, const nlohmann::ordered_json& data) const {
  records_->merge(GraphQLRecords{{recordKey(request), data}});
}

}  // namespace kavori
