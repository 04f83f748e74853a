#include "platform/UserDefaults.hpp"

namespace kavori {

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
  auto value = object(key);
  if (value && value->asBool()) return *value->asBool();
  return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const {
  auto value = object(key);
  if (value && value->asInteger()) return *value->asInteger();
  return std::nullopt;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
  auto value = object(key);
  if (value && value->asString()) return *value->asString();
  return std::nullopt;
}

std::optional<Bytes> UserDefaults::data(const std::string& key) const {
  auto value = object(key);
  if (value && value->asData()) return *value->asData();
  return std::nullopt;
}

std::optional<Date> UserDefaults::date(const std::string& key) const {
  auto value = object(key);
  if (value && value->asDate()) return *value->asDate();
  return std::nullopt;
}

std::optional<PlistValue> InMemoryUserDefaults::object(const std::string& key) const {
  std::lock_guard lock(mutex_);
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  return std::nullopt;
}

void InMemoryUserDefaults::set(const std::string& key, PlistValue value) {
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(key, std::move(value));
}

void InMemoryUserDefaults::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  values_.erase(key);
}

}  // namespace kavori
