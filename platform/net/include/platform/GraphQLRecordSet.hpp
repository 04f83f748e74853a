#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kavori {

// Records of a GraphQL store by key: each the JSON object kept for it.
using GraphQLRecords = std::map<std::string, nlohmann::json>;

// Where a GraphQL store keeps its records.
class GraphQLRecordSet {
 public:
  virtual ~GraphQLRecordSet() = default;

  // The records held for `keys`; a key without one is left out.
  virtual GraphQLRecords load(const std::vector<std::string>& keys) = 0;
  // Writes the records, replacing what the keys held; answers the keys whose
  // record changed. Called in the task whose answer is written.
  virtual std::set<std::string> merge(GraphQLRecords records) = 0;
  virtual void remove(const std::string& key) = 0;
  // Removes every record whose key contains `pattern`.
  virtual void removeMatching(std::string_view pattern) = 0;
  virtual void removeAll() = 0;
};

// Records in memory only: each launch starts empty. Safe from any thread.
class InMemoryGraphQLRecordSet final : public GraphQLRecordSet {
 public:
  GraphQLRecords load(const std::vector<std::string>& keys) override;
  std::set<std::string> merge(GraphQLRecords records) override;
  void remove(const std::string& key) override;
  void removeMatching(std::string_view pattern) override;
  void removeAll() override;

 private:
  std::mutex mutex_;
  GraphQLRecords records_;
};

}  // namespace kavori
