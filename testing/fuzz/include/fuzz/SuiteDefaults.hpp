#pragma once

#include <memory>

#include "platform/Bytes.hpp"
#include "platform/PropertyList.hpp"
#include "platform/UserDefaults.hpp"

namespace kavori::fuzz {

// The suite a property list's top dictionary describes, as in-memory
// defaults; nothing when the input is no property list or not a dictionary.
inline std::shared_ptr<InMemoryUserDefaults> suiteDefaults(ByteView input) {
  const std::optional<PlistValue> suite = parsePropertyList(input);
  if (!suite || !suite->asDictionary()) return nullptr;
  auto defaults = std::make_shared<InMemoryUserDefaults>();
  for (const auto& [key, value] : *suite->asDictionary()) defaults->set(key, value);
  return defaults;
}

}  // namespace kavori::fuzz
