#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/GraphQLRecordSet.hpp"
#include "platform/GraphQLRequest.hpp"

namespace kavori {

// The answers of queries, kept in a record set: one record per operation and
// variables, holding the answer's data object.
class GraphQLStore {
 public:
  explicit GraphQLStore(std::shared_ptr<GraphQLRecordSet> records) : records_(std::move(records)) {}

  // The data last written for the request, if the record set holds it.
  std::optional<nlohmann::json> read(const GraphQLRequest& request) const;
  void write(const GraphQLRequest& request, const nlohmann::json& data) const;

  // The record key of an operation: its name, and its variables as compact
  // JSON when it has any ("DevicePasskeys({"deviceId":"d1"})").
  static std::string recordKey(std::string_view operationName,
                               const std::optional<nlohmann::ordered_json>& variables);

  const std::shared_ptr<GraphQLRecordSet>& records() const { return records_; }

 private:
  std::shared_ptr<GraphQLRecordSet> records_;
};

}  // namespace kavori
