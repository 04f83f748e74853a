#include "platform/GraphQLRecordSet.hpp"

#include <algorithm>

namespace kavori {

GraphQLRecords InMemoryGraphQLRecordSet::load(const std::vector<std::string>& keys) {
  std::lock_guard lock(mutex_);
  GraphQLRecords found;
  for (const auto& key : keys) {
    if (const auto it = records_.find(key); it != records_.end()) found.emplace(key, it->second);
  }
  return found;
}

std::set<std::string> InMemoryGraphQLRecordSet::merge(GraphQLRecords records) {
  std::lock_guard lock(mutex_);
  std::set<std::string> changed;
  for (auto& [key, fields] : records) {
    auto [it, inserted] = records_.try_emplace(key, fields);
    if (!inserted) {
      if (it->second == fields) continue;
      it->second = std::move(fields);
    }
    changed.insert(key);
  }
  return changed;
}

void InMemoryGraphQLRecordSet::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  records_.erase(key);
}

void InMemoryGraphQLRecordSet::removeMatching(std::string_view pattern) {
  std::lock_guard lock(mutex_);
  std::erase_if(records_, [&](const auto& record) {
    return record.first.find(pattern) != std::string::npos;
  });
}

void InMemoryGraphQLRecordSet::removeAll() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace kavori
