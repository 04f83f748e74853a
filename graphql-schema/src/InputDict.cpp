/*
 * Keeps the fields of an input object as an ordered list of entries and turns them, with any
 * nested objects and lists, into JSON. An absent value and an explicit null stay distinct: the
 * first leaves its key out, the second writes null.
 */
#include "graphql-schema/InputDict.hpp"

namespace kavori::graphql {

InputDict::InputDict(std::vector<Entry> entries) : entries_(std::move(entries)) {}

std::span<const InputDict::Entry> InputDict::entries() const {
  return entries_;
}

// A null pointer means there is no entry for the field; an entry marked absent still returns its
// value.
const InputValue* InputDict::value(std::string_view field) const {
  for (const Entry& entry : entries_) {
    if (entry.field == field) return &entry.value;
  }
  return nullptr;
}

nlohmann::ordered_json InputDict::jsonValue() const {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const Entry& entry : entries_) {
    // If a field is listed twice, the later value that is not absent replaces the earlier one.
    if (auto value = entry.value.jsonValue()) object[std::string(entry.field)] = std::move(*value);
  }
  return object;
}

// Nothing is returned only for an absent value, and the caller decides what that means.
std::optional<nlohmann::ordered_json> InputValue::jsonValue() const {
  return std::visit(
      [](const auto& value) -> std::optional<nlohmann::ordered_json> {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, Absent>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, Null>) {
          return nlohmann::ordered_json(nullptr);
        } else if constexpr (std::is_same_v<T, InputDict>) {
          return value.jsonValue();
        } else if constexpr (std::is_same_v<T, List>) {
          // An absent element has no JSON of its own; a list holds nulls.
          nlohmann::ordered_json array = nlohmann::ordered_json::array();
          for (const InputValue& element : value) {
            array.push_back(element.jsonValue().value_or(nlohmann::ordered_json(nullptr)));
          }
          return array;
        } else {
          return nlohmann::ordered_json(value);
        }
      },
      value_);
}

}  // namespace kavori::graphql
