#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphql-schema/DataDict.hpp"
#include "graphql-schema/GraphQLEnum.hpp"
#include "graphql-schema/SelectionSetType.hpp"

namespace kavori::graphql {

// The base of every generated selection-set type: a typed, read-only reading
// of one data dictionary. A view (an inline-fragment type) is such a reading
// too, over the same dictionary as the entry it views.
class SelectionSet {
 public:
  explicit SelectionSet(DataDict data) : data_(std::move(data)) {}

  const DataDict& dataDict() const { return data_; }
  // The answer object's "__typename"; nothing when it has none.
  std::optional<std::string> typeName() const;
  std::string debugDescription() const { return data_.debugDescription(); }

 private:
  DataDict data_;
};

// Equal when every field that `type` and the types of its fulfilled list
// select holds equal values in both; the hash takes in the same values.
bool selectionSetEqual(const SelectionSetType& type, const DataDict& a, const DataDict& b);
std::size_t selectionSetHash(const SelectionSetType& type, const DataDict& data);

template <class T>
concept GeneratedSelectionSet = std::derived_from<T, SelectionSet> && requires {
  { T::selectionSet } -> std::convertible_to<const SelectionSetType&>;
};

// A reader that finds no value of its declared kind was handed a dictionary
// that no execution of this selection list produced: a programming error.
[[noreturn]] void readerFailure(const DataDict& data, std::string_view key, std::string_view kind);

// The readers the generated types are made of. Each looks its response key
// up and returns the value as the field's declared type; an optional field
// reads as absent when its key is missing or its value is null.
namespace read {

const FieldValue* present(const DataDict& data, std::string_view key);

template <class T>
const T& required(const DataDict& data, std::string_view key, std::string_view kind) {
  const FieldValue* value = present(data, key);
  const T* typed = value ? value->get<T>() : nullptr;
  if (!typed) readerFailure(data, key, kind);
  return *typed;
}

template <class T>
std::optional<T> optional(const DataDict& data, std::string_view key, std::string_view kind) {
  const FieldValue* value = present(data, key);
  if (!value) return std::nullopt;
  const T* typed = value->get<T>();
  if (!typed) readerFailure(data, key, kind);
  return *typed;
}

inline std::string string(const DataDict& data, std::string_view key) {
  return required<std::string>(data, key, "text");
}
inline std::optional<std::string> optionalString(const DataDict& data, std::string_view key) {
  return optional<std::string>(data, key, "text");
}
inline bool boolean(const DataDict& data, std::string_view key) {
  return required<bool>(data, key, "Boolean");
}
inline std::optional<bool> optionalBoolean(const DataDict& data, std::string_view key) {
  return optional<bool>(data, key, "Boolean");
}
inline std::int32_t int32(const DataDict& data, std::string_view key) {
  return required<std::int32_t>(data, key, "Int");
}
inline std::optional<std::int32_t> optionalInt32(const DataDict& data, std::string_view key) {
  return optional<std::int32_t>(data, key, "Int");
}
inline double float64(const DataDict& data, std::string_view key) {
  return required<double>(data, key, "Float");
}
inline std::optional<double> optionalFloat64(const DataDict& data, std::string_view key) {
  return optional<double>(data, key, "Float");
}

template <GraphQLEnumType E>
GraphQLEnum<E> enumeration(const DataDict& data, std::string_view key) {
  return GraphQLEnum<E>(required<std::string>(data, key, "enum text"));
}
template <GraphQLEnumType E>
std::optional<GraphQLEnum<E>> optionalEnumeration(const DataDict& data, std::string_view key) {
  const FieldValue* value = present(data, key);
  if (!value) return std::nullopt;
  return enumeration<E>(data, key);
}

// Entity reading: a value of the field's selection-set type over the nested
// object's data dictionary.
template <GeneratedSelectionSet T>
T object(const DataDict& data, std::string_view key) {
  return T(required<DataDict>(data, key, "object"));
}
template <GeneratedSelectionSet T>
std::optional<T> optionalObject(const DataDict& data, std::string_view key) {
  const FieldValue* value = present(data, key);
  if (!value) return std::nullopt;
  return object<T>(data, key);
}

// The entity-list reader: one value per element, in answer order.
template <GeneratedSelectionSet T>
std::vector<T> objectList(const DataDict& data, std::string_view key) {
  const auto& list = required<FieldValue::List>(data, key, "list");
  std::vector<T> result;
  result.reserve(list.size());
  for (const FieldValue& element : list) {
    const DataDict* object = element.get<DataDict>();
    if (!object) readerFailure(data, key, "list of objects");
    result.emplace_back(*object);
  }
  return result;
}
template <GeneratedSelectionSet T>
std::optional<std::vector<T>> optionalObjectList(const DataDict& data, std::string_view key) {
  if (!present(data, key)) return std::nullopt;
  return objectList<T>(data, key);
}

std::vector<std::string> stringList(const DataDict& data, std::string_view key);
std::optional<std::vector<std::string>> optionalStringList(const DataDict& data,
                                                           std::string_view key);

// A view over the same dictionary when the object satisfied the view's type
// condition; nothing otherwise.
template <GeneratedSelectionSet View>
std::optional<View> view(const DataDict& data) {
  if (!data.fulfills(View::selectionSet)) return std::nullopt;
  return View(data);
}

}  // namespace read
}  // namespace kavori::graphql

// Generated values hash through their own rule, so they key hash maps as is.
template <kavori::graphql::GeneratedSelectionSet T>
struct std::hash<T> {
  std::size_t operator()(const T& value) const {
    return kavori::graphql::selectionSetHash(T::selectionSet, value.dataDict());
  }
};
