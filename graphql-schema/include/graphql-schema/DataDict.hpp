#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kavori::graphql {

struct SelectionSetType;
class FieldValue;

// The runtime's record of one object of an answer: its field values by
// response key, and its fulfilled set, the selection-set types the object was
// found to satisfy when the answer was executed. Immutable and shared: every
// typed value over one object (an error entry and its views, a value and its
// fragments) holds the same record.
class DataDict {
 public:
  struct Field;

  // Response keys are the static texts of the selection lists.
  DataDict(std::vector<Field> fields, std::vector<const SelectionSetType*> fulfilled);

  // The value stored under `key`, or null when the answer had none.
  const FieldValue* field(std::string_view key) const;
  std::span<const Field> fields() const;
  bool fulfills(const SelectionSetType& type) const;
  std::span<const SelectionSetType* const> fulfilledSet() const;

  // Equal field values under equal keys, in any order; a missing key and a
  // null value are alike, as the readers cannot tell them apart.
  bool operator==(const DataDict& other) const;
  std::size_t hashValue() const;
  // The field values as text, for debugging.
  std::string debugDescription() const;

 private:
  struct Storage;
  std::shared_ptr<const Storage> storage_;
};

// One field value of an answer, converted to its declared type: null, a
// scalar, an object's data dictionary, or a list.
class FieldValue {
 public:
  using List = std::vector<FieldValue>;
  using Value =
      std::variant<std::monostate, std::string, bool, std::int32_t, double, DataDict, List>;

  FieldValue() = default;
  template <class T>
  FieldValue(T value) requires std::is_constructible_v<Value, T&&> : value_(std::move(value)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&value_);
  }
  const Value& value() const { return value_; }

  bool operator==(const FieldValue& other) const;
  std::size_t hashValue() const;
  void appendDescription(std::string& out) const;

 private:
  Value value_;
};

struct DataDict::Field {
  std::string_view key;
  FieldValue value;
};

}  // namespace kavori::graphql
