#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "graphql-schema/GraphQLNullable.hpp"

namespace kavori::graphql {

class InputValue;

// An input object's fields, from schema field name to value, in declaration
// order. Every field has an entry, an absent one included; only the JSON
// form leaves absent fields out.
class InputDict {
 public:
  struct Entry;

  InputDict() = default;
  // Field names are the static texts of the generated input types.
  explicit InputDict(std::vector<Entry> entries);
  InputDict(const InputDict&);
  InputDict(InputDict&&) noexcept;
  InputDict& operator=(const InputDict&);
  InputDict& operator=(InputDict&&) noexcept;
  ~InputDict();

  std::span<const Entry> entries() const;
  const InputValue* value(std::string_view field) const;
  // A JSON object with one member per entry that is not absent, in
  // declaration order.
  nlohmann::ordered_json jsonValue() const;

 private:
  std::vector<Entry> entries_;
};

// One input field value: absent, null, a scalar, a nested input object or a
// list.
class InputValue {
 public:
  struct Absent {};
  struct Null {};
  using List = std::vector<InputValue>;
  using Value =
      std::variant<Absent, Null, std::string, bool, std::int32_t, double, InputDict, List>;

  InputValue() = default;
  InputValue(Value value) : value_(std::move(value)) {}

  static InputValue absent() { return InputValue(Absent{}); }
  static InputValue null() { return InputValue(Null{}); }

  bool isAbsent() const { return std::holds_alternative<Absent>(value_); }
  const Value& value() const { return value_; }
  // Nothing for an absent value.
  std::optional<nlohmann::ordered_json> jsonValue() const;

 private:
  Value value_;
};

struct InputDict::Entry {
  std::string_view field;
  InputValue value;
};

// Where an entry is a complete type (clang instantiates the entries' vector
// with the first input value that is made).
inline InputDict::InputDict(const InputDict&) = default;
inline InputDict::InputDict(InputDict&&) noexcept = default;
inline InputDict& InputDict::operator=(const InputDict&) = default;
inline InputDict& InputDict::operator=(InputDict&&) noexcept = default;
inline InputDict::~InputDict() = default;

// Input objects and enums turn themselves into input values; the plain kinds
// are converted here.
inline InputValue toInputValue(std::string value) {
  return InputValue(std::move(value));
}
inline InputValue toInputValue(const char* value) {
  return InputValue(std::string(value));
}
inline InputValue toInputValue(bool value) {
  return InputValue(value);
}
inline InputValue toInputValue(std::int32_t value) {
  return InputValue(value);
}
inline InputValue toInputValue(double value) {
  return InputValue(value);
}
template <class T>
requires requires(const T& object) {
  object.inputDict();
}
InputValue toInputValue(const T& object) {
  return InputValue(object.inputDict());
}
template <class T>
InputValue toInputValue(std::vector<T> values) {
  InputValue::List list;
  list.reserve(values.size());
  for (auto& value : values) list.push_back(toInputValue(std::move(value)));
  return InputValue(std::move(list));
}
template <class T>
InputValue toInputValue(GraphQLNullable<T> value) {
  if (value.isAbsent()) return InputValue::absent();
  if (value.isNull()) return InputValue::null();
  return toInputValue(T(value.value()));
}

// The base of every generated input object: an immutable input dictionary.
// Two values are equal when the JSON objects they write are equal.
template <class Derived>
class InputObject {
 public:
  const InputDict& inputDict() const { return dict_; }
  nlohmann::ordered_json jsonValue() const { return dict_.jsonValue(); }
  std::size_t hashValue() const { return std::hash<std::string>{}(jsonValue().dump()); }

  friend bool operator==(const Derived& a, const Derived& b) {
    return a.jsonValue() == b.jsonValue();
  }

 protected:
  explicit InputObject(InputDict dict) : dict_(std::move(dict)) {}

 private:
  InputDict dict_;
};

}  // namespace kavori::graphql

template <class T>
requires std::derived_from<T, kavori::graphql::InputObject<T>>
struct std::hash<T> {
  std::size_t operator()(const T& input) const { return input.hashValue(); }
};
