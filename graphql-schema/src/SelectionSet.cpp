/*
 * Compares, hashes and reads response data through the selection set that describes it. Equality
 * and hash visit the keys selected by the fulfilled types and ignore other data in the dictionary.
 * The readers treat missing and null alike where a value is optional, and end in readerFailure
 * where a required one has the wrong form.
 */
#include "graphql-schema/SelectionSet.hpp"

#include <algorithm>

#include "HashMix.hpp"
#include "platform/Fatal.hpp"

namespace kavori::graphql {

namespace {

// Has static lifetime because valueOrNull returns a reference to it.
const FieldValue kNull;

// Every response key that `type` and the types of its fulfilled list select,
// each once, in selection order.
template <class Visit>
void forEachSelectedKey(const SelectionSetType& type, Visit&& visit) {
  std::vector<std::string_view> seen;
  for (const SelectionSetType* fulfilled : type.fulfilled) {
    for (const Selection& selection : fulfilled->selections) {
      if (selection.kind != Selection::Kind::field) continue;
      // Fulfilled types can select the same key, and visiting it twice would be repeated work in
      // both equality and hash.
      if (std::find(seen.begin(), seen.end(), selection.responseKey) != seen.end()) continue;
      seen.push_back(selection.responseKey);
      visit(selection.responseKey);
    }
  }
}

const FieldValue& valueOrNull(const DataDict& data, std::string_view key) {
  const FieldValue* value = data.field(key);
  return value ? *value : kNull;
}

}  // namespace

std::optional<std::string> SelectionSet::typeName() const {
  const FieldValue* value = data_.field("__typename");
  // A "__typename" that is not text gives the same result as a missing one.
  const std::string* text = value ? value->get<std::string>() : nullptr;
  if (!text) return std::nullopt;
  return *text;
}

bool selectionSetEqual(const SelectionSetType& type, const DataDict& a, const DataDict& b) {
  bool equal = true;
  forEachSelectedKey(type, [&](std::string_view key) {
    // The visit cannot be stopped early, so the flag skips the remaining comparisons after the
    // first difference.
    if (equal) equal = valueOrNull(a, key) == valueOrNull(b, key);
  });
  return equal;
}

std::size_t selectionSetHash(const SelectionSetType& type, const DataDict& data) {
  std::size_t seed = std::hash<std::string_view>{}(type.name);
  forEachSelectedKey(type, [&](std::string_view key) {
    // The visiting order comes from the type and not from the data, so an order-dependent mix
    // still gives equal data equal hashes. A missing key hashes as null, as in selectionSetEqual.
    seed = hashMix(seed, valueOrNull(data, key).hashValue());
  });
  return seed;
}

// Must not return: stringList dereferences its pointer right after the check that calls this.
void readerFailure(const DataDict& data, std::string_view key, std::string_view kind) {
  fatalError("GraphQL reader found no " + std::string(kind) + " under \"" + std::string(key) +
             "\" in " + data.debugDescription() +
             ": the data dictionary was not made by executing this selection set");
}

namespace read {

const FieldValue* present(const DataDict& data, std::string_view key) {
  const FieldValue* value = data.field(key);
  return value && !value->isNull() ? value : nullptr;
}

std::vector<std::string> stringList(const DataDict& data, std::string_view key) {
  const auto& list = required<FieldValue::List>(data, key, "list");
  std::vector<std::string> result;
  result.reserve(list.size());
  for (const FieldValue& element : list) {
    const std::string* text = element.get<std::string>();
    // One element that is null or not text fails the whole list; it is not skipped.
    if (!text) readerFailure(data, key, "list of texts");
    result.push_back(*text);
  }
  return result;
}

std::optional<std::vector<std::string>> optionalStringList(const DataDict& data,
                                                           std::string_view key) {
  // Only the list itself may be missing or null; its elements are still required to be texts.
  if (!present(data, key)) return std::nullopt;
  return stringList(data, key);
}

}  // namespace read
}  // namespace kavori::graphql
