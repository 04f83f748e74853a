/*
 * Holds the fields read from one response object and gives them, and the values inside them,
 * equality, a hash and a printable form. A dictionary fills one const storage block when it is
 * built and afterwards only reads it. DataDict and FieldValue call each other for nested objects
 * and lists, so each operation walks the whole tree below it. Equality and hash both treat a key
 * that holds null like a missing key, and a change to one of them needs the matching change in the
 * other.
 */
#include "graphql-schema/DataDict.hpp"

#include <algorithm>
#include <functional>

#include "HashMix.hpp"
#include "graphql-schema/SelectionSetType.hpp"
#include "platform/JSONCoder.hpp"

namespace kavori::graphql {

namespace {

const FieldValue kNull;

}  // namespace

// The fulfilled entries are plain pointers that the dictionary does not own, so the selection-set
// types must outlive it.
struct DataDict::Storage {
  std::vector<Field> fields;
  std::vector<const SelectionSetType*> fulfilled;
};

DataDict::DataDict(std::vector<Field> fields, std::vector<const SelectionSetType*> fulfilled)
    : storage_(std::make_shared<const Storage>(Storage{std::move(fields), std::move(fulfilled)})) {}

// Scans the fields in order and returns the first match. The pointer refers into the storage and
// is valid only while that storage lives. A null pointer means the key is missing, whereas a null
// value comes back as a real pointer.
const FieldValue* DataDict::field(std::string_view key) const {
  for (const Field& field : storage_->fields) {
    if (field.key == key) return &field.value;
  }
  return nullptr;
}

std::span<const DataDict::Field> DataDict::fields() const {
  return storage_->fields;
}

bool DataDict::fulfills(const SelectionSetType& type) const {
  const auto& set = storage_->fulfilled;
  // Types are matched by address, so another SelectionSetType object with the same contents does
  // not count.
  return std::find(set.begin(), set.end(), &type) != set.end();
}

std::span<const SelectionSetType* const> DataDict::fulfilledSet() const {
  return storage_->fulfilled;
}

bool DataDict::operator==(const DataDict& other) const {
  if (storage_ == other.storage_) return true;
  const auto sameIn = [](const DataDict& from, const DataDict& to) {
    // One direction is not enough: with {a: 1} against {a: 1, b: 2} every field on the left
    // matches, and only the reverse pass finds b. Against {a: 1, b: null} both passes succeed,
    // because the missing b is compared as kNull.
    return std::all_of(from.storage_->fields.begin(), from.storage_->fields.end(),
                       [&](const Field& field) {
                         const FieldValue* theirs = to.field(field.key);
                         return *(theirs ? theirs : &kNull) == field.value;
                       });
  };
  return sameIn(*this, other) && sameIn(other, *this);
}

std::size_t DataDict::hashValue() const {
  // Order-independent, and a null value hashes as a missing key, to agree
  // with equality.
  std::size_t sum = 0;
  for (const Field& field : storage_->fields) {
    if (field.value.isNull()) continue;
    // Mixing the key into each term ties a value to its key, while the addition keeps the field
    // order out of the result. Unsigned overflow simply wraps.
    sum += hashMix(std::hash<std::string_view>{}(field.key), field.value.hashValue());
  }
  return sum;
}

std::string DataDict::debugDescription() const {
  std::string out = "{";
  bool first = true;
  for (const Field& field : storage_->fields) {
    if (!first) out += ", ";
    first = false;
    appendJSONString(out, field.key, JSONSlashes::unescaped);
    out += ": ";
    field.value.appendDescription(out);
  }
  out += "}";
  return out;
}

// The variant compares the held alternative first, so values of different kinds are unequal
// whatever they contain.
bool FieldValue::operator==(const FieldValue& other) const {
  return value_ == other.value_;
}

std::size_t FieldValue::hashValue() const {
  const std::size_t kind = value_.index();
  return std::visit(
      [&](const auto& value) -> std::size_t {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return kind;
        } else if constexpr (std::is_same_v<T, DataDict>) {
          return hashMix(kind, value.hashValue());
        } else if constexpr (std::is_same_v<T, List>) {
          // Elements are folded in one after another, so their order counts. A null element also
          // counts here, unlike a null field of a dictionary.
          std::size_t seed = hashMix(kind, value.size());
          for (const FieldValue& element : value) seed = hashMix(seed, element.hashValue());
          return seed;
        } else {
          return hashMix(kind, std::hash<T>{}(value));
        }
      },
      value_);
}

void FieldValue::appendDescription(std::string& out) const {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, std::string>) {
          appendJSONString(out, value, JSONSlashes::unescaped);
        } else if constexpr (std::is_same_v<T, bool>) {
          out += value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, DataDict>) {
          out += value.debugDescription();
        } else if constexpr (std::is_same_v<T, List>) {
          out += "[";
          for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out += ", ";
            value[i].appendDescription(out);
          }
          out += "]";
        } else {
          out += encodePlatformJSON(nlohmann::ordered_json(value));
        }
      },
      value_);
}

}  // namespace kavori::graphql
