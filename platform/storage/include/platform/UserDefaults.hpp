#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/PropertyList.hpp"

namespace kavori {

// One user-defaults suite: typed values by key. Safe to call from any thread.
// Reads see what any process wrote last; writes of different keys by
// different processes never overwrite each other. A suite kept in a file
// throws from `set` and `remove` when it stored nothing (FileUserDefaults.hpp).
class UserDefaults {
 public:
  virtual ~UserDefaults() = default;

  virtual std::optional<PlistValue> object(const std::string& key) const = 0;
  virtual void set(const std::string& key, PlistValue value) = 0;
  virtual void remove(const std::string& key) = 0;

  // Typed reads: the value when present and of that kind, else nothing.
  std::optional<bool> boolean(const std::string& key) const;
  std::optional<std::int64_t> integer(const std::string& key) const;
  std::optional<std::string> string(const std::string& key) const;
  std::optional<Bytes> data(const std::string& key) const;
  std::optional<Date> date(const std::string& key) const;
};

// A suite held in memory, for tests.
class InMemoryUserDefaults final : public UserDefaults {
 public:
  std::optional<PlistValue> object(const std::string& key) const override;
  void set(const std::string& key, PlistValue value) override;
  void remove(const std::string& key) override;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, PlistValue> values_;
};

}  // namespace kavori
