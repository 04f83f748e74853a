#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Bytes.hpp"
#include "platform/Date.hpp"

namespace kavori {

// A property-list value: the typed values of bundle information dictionaries
// and user defaults.
class PlistValue {
 public:
  using Array = std::vector<PlistValue>;
  using Dictionary = std::map<std::string, PlistValue>;
  using Storage = std::variant<bool, std::int64_t, double, std::string, Bytes, Date, Array, Dictionary>;

  PlistValue() : storage_(Dictionary{}) {}
  PlistValue(bool v) : storage_(v) {}
  PlistValue(int v) : storage_(std::int64_t{v}) {}
  PlistValue(std::int64_t v) : storage_(v) {}
  PlistValue(double v) : storage_(v) {}
  PlistValue(const char* v) : storage_(std::string(v)) {}
  PlistValue(std::string v) : storage_(std::move(v)) {}
  PlistValue(Bytes v) : storage_(std::move(v)) {}
  PlistValue(Date v) : storage_(v) {}
  PlistValue(Array v) : storage_(std::move(v)) {}
  PlistValue(Dictionary v) : storage_(std::move(v)) {}

  const Storage& storage() const { return storage_; }

  // Typed access: the value when it is of that kind, else nothing.
  const bool* asBool() const { return std::get_if<bool>(&storage_); }
  const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&storage_); }
  const double* asReal() const { return std::get_if<double>(&storage_); }
  const std::string* asString() const { return std::get_if<std::string>(&storage_); }
  const Bytes* asData() const { return std::get_if<Bytes>(&storage_); }
  const Date* asDate() const { return std::get_if<Date>(&storage_); }
  const Array* asArray() const { return std::get_if<Array>(&storage_); }
  const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&storage_); }

  bool operator==(const PlistValue&) const = default;

 private:
  Storage storage_;
};

using PlistDictionary = PlistValue::Dictionary;

// Reads a property list (XML or binary) with libplist; nothing when the bytes
// are not a property list.
std::optional<PlistValue> parsePropertyList(ByteView bytes);
// Writes a property list in XML form.
std::string xmlPropertyList(const PlistValue& value);
// Writes a property list in binary form.
Bytes binaryPropertyList(const PlistValue& value);

}  // namespace kavori
