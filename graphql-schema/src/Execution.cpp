/*
 * Turns a JSON answer into a DataDict by walking a selection-set type over it. For each answer
 * object, collect goes through the selections and gathers fields from fragments and matching
 * inline fragments into one flat list, while convert checks each value against its declared type
 * and calls object again for nested objects. The first value that does not fit throws a
 * DecodingError, so no partial result is returned. The path kept during the walk tells that error
 * where the value was found.
 */
#include "graphql-schema/Execution.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/DecodingError.hpp"

namespace kavori::graphql {

namespace {

using json = nlohmann::json;

// All number kinds share one wording, so an integer outside the Int range is reported as "Expected
// Int but found a number."
std::string_view kindName(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::object:
      return "an object";
    case json::value_t::array:
      return "a list";
    case json::value_t::string:
      return "a text";
    case json::value_t::boolean:
      return "a Boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "a number";
    default:
      return "an unknown value";
  }
}

std::string_view scalarName(ScalarType scalar) {
  switch (scalar) {
    case ScalarType::string:
      return "String";
    case ScalarType::id:
      return "ID";
    case ScalarType::boolean:
      return "Boolean";
    case ScalarType::int32:
      return "Int";
    case ScalarType::float64:
      return "Float";
    case ScalarType::custom:
      return "custom scalar";
    case ScalarType::enumeration:
      return "enum";
  }
  // Reached only by a value outside the enumerators, since the switch returns for each of those
  // listed.
  return "scalar";
}

// The recursion shares path_, and each push is matched by a pop on normal return only. After a
// throw the entries remain, so an executor must not be used again once it has failed.
class Executor {
 public:
  explicit Executor(const Schema* schema) : schema_(schema) {}

  DataDict object(const SelectionSetType& type, const json& object) {
    if (!object.is_object()) {
      throw DecodingError::typeMismatch(
          std::string(type.name), codingPath(),
          "Expected an object but found " + std::string(kindName(object)) + ".");
    }
    std::vector<DataDict::Field> fields;
    std::vector<const SelectionSetType*> fulfilled;
    // Only a starting size: fragments can add more fields than the type's own selections.
    fields.reserve(type.selections.size());
    // Fresh for every answer object and shared by all collect calls on it, so the typename is
    // resolved at most once per object.
    std::optional<ObjectType> resolved;
    collect(type, object, fields, fulfilled, resolved);
    return DataDict(std::move(fields), std::move(fulfilled));
  }

 private:
  struct PathEntry {
    std::string_view key;
    std::size_t index;
    bool isIndex;
  };

  // Builds the texts only when an error needs them. A failure in the second element of a list
  // under "me" gives "me", "Index 1".
  CodingPath codingPath() const {
    CodingPath path;
    path.reserve(path_.size());
    for (const PathEntry& entry : path_) {
      path.push_back(entry.isIndex ? "Index " + std::to_string(entry.index)
                                   : std::string(entry.key));
    }
    return path;
  }

  // The object type that an answer object's "__typename" names. A typename
  // the table does not hold stands for an object type of that name that
  // implements nothing; an object without a typename satisfies no condition.
  const ObjectType* resolve(const json& object, std::optional<ObjectType>& resolved) {
    if (resolved) return &*resolved;
    const auto typeName = object.find("__typename");
    if (typeName == object.end() || !typeName->is_string()) return nullptr;
    const std::string& text = typeName->get_ref<const std::string&>();
    // Without a schema every typename takes the unknown route.
    const ObjectType* known = schema_ ? schema_->objectType(text) : nullptr;
    // The unknown type keeps a view of the answer's text, which outlives the
    // condition checks of this object.
    resolved = known ? *known : ObjectType{text, {}, std::nullopt};
    return &*resolved;
  }

  // Recursion passes the same lists along, so a fragment's fields end up beside those of the type
  // that spreads it.
  void collect(const SelectionSetType& type, const json& object,
               std::vector<DataDict::Field>& fields,
               std::vector<const SelectionSetType*>& fulfilled,
               std::optional<ObjectType>& resolved) {
    // A fragment reached by two routes is listed once. The type is added before its selections are
    // read, which puts the outermost type first.
    if (std::find(fulfilled.begin(), fulfilled.end(), &type) == fulfilled.end()) {
      fulfilled.push_back(&type);
    }
    for (const Selection& selection : type.selections) {
      switch (selection.kind) {
        case Selection::Kind::field: {
          const auto already = std::find_if(fields.begin(), fields.end(), [&](const auto& field) {
            return field.key == selection.responseKey;
          });
          // The first selection that stores a response key decides its type and position, and keys
          // stay unique in the list.
          if (already != fields.end()) break;
          const auto found = object.find(selection.responseKey);
          // Pushed before the conversion so that an error raised inside it includes this key.
          path_.push_back({selection.responseKey, 0, false});
          auto value = convert(selection.type, selection.type.wrapperCount,
                               found == object.end() ? nullptr : &*found, selection.responseKey);
          path_.pop_back();
          // A missing nullable key leaves no field at all, while an explicit null is stored as a
          // null value.
          if (value) fields.push_back({selection.responseKey, std::move(*value)});
          break;
        }
        case Selection::Kind::fragmentSpread:
          // A named fragment is collected without testing its parent type; only inline fragments
          // are conditional.
          collect(*selection.fragment, object, fields, fulfilled, resolved);
          break;
        case Selection::Kind::inlineFragment: {
          const ObjectType* objectType = resolve(object, resolved);
          // A view whose condition fails adds neither fields nor an entry in fulfilled.
          if (objectType && selection.fragment->parentType.isSatisfiedBy(*objectType)) {
            collect(*selection.fragment, object, fields, fulfilled, resolved);
          }
          break;
        }
      }
    }
  }

  // Converts `value` to the type made of the innermost `level` wrappers of
  // `type`. Nothing for a nullable field whose key is missing.
  std::optional<FieldValue> convert(const OutputType& type, std::size_t level, const json* value,
                                    std::string_view key) {
    // Wrappers are stored innermost first, and level counts those still to apply. For [String!]!
    // they are nonNull, list, nonNull: level 3 rejects null, level 2 reads the list, level 1
    // rejects null elements and level 0 reads the text.
    const bool nonNull = level > 0 && type.wrappers[level - 1] == OutputType::Wrapper::nonNull;
    if (nonNull) {
      if (!value) {
        // The path stops at the enclosing object because the error carries the missing key
        // separately.
        throw DecodingError::keyNotFound(
            std::string(key), parentPath(),
            "No value for the non-null field \"" + std::string(key) + "\".");
      }
      if (value->is_null()) {
        // Level - 1 leaves off the "!", so the error names the type that was expected in place of
        // the null.
        throw DecodingError::valueNotFound(describe(type, level - 1), codingPath(),
                                           "Null in a non-null position.");
      }
      return convert(type, level - 1, value, key);
    }
    if (!value) return std::nullopt;
    if (value->is_null()) return FieldValue();
    if (level > 0) {  // a list
      if (!value->is_array()) mismatch(type, level, *value);
      FieldValue::List list;
      list.reserve(value->size());
      for (std::size_t i = 0; i < value->size(); ++i) {
        path_.push_back({{}, i, true});
        // The dereference holds because convert returns nothing only for a null pointer, and an
        // element always has an address.
        list.push_back(*convert(type, level - 1, &(*value)[i], key));
        path_.pop_back();
      }
      return FieldValue(std::move(list));
    }
    if (type.objectType) return FieldValue(object(*type.objectType, *value));
    switch (type.scalarType) {
      case ScalarType::string:
      case ScalarType::id:
      case ScalarType::custom:
      case ScalarType::enumeration:
        // Enum values stay plain text and are not checked against a list of cases. An ID sent as a
        // number is a mismatch.
        if (!value->is_string()) mismatch(type, level, *value);
        return FieldValue(value->get<std::string>());
      case ScalarType::boolean:
        if (!value->is_boolean()) mismatch(type, level, *value);
        return FieldValue(value->get<bool>());
      case ScalarType::int32: {
        if (!value->is_number_integer()) mismatch(type, level, *value);
        // The parser stores non-negative integers as unsigned, so they are range-checked as such
        // before narrowing: 3000000000 exceeds 2147483647 and is refused. Negative numbers take
        // the signed path below. A value written 3.0 is a float and was already refused.
        if (value->is_number_unsigned()) {
          const auto number = value->get<std::uint64_t>();
          if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            mismatch(type, level, *value);
          }
          return FieldValue(static_cast<std::int32_t>(number));
        }
        const auto number = value->get<std::int64_t>();
        if (number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max()) {
          mismatch(type, level, *value);
        }
        return FieldValue(static_cast<std::int32_t>(number));
      }
      case ScalarType::float64:
        // Integers are accepted too, so 3 is read as 3.0.
        if (!value->is_number()) mismatch(type, level, *value);
        return FieldValue(value->get<double>());
    }
    mismatch(type, level, *value);
  }

  CodingPath parentPath() const {
    CodingPath path = codingPath();
    // The guard matters because pop_back on an empty vector is undefined.
    if (!path.empty()) path.pop_back();
    return path;
  }

  // Applies the first `level` wrappers from the inside out: String, then "String!", then
  // "[String!]".
  static std::string describe(const OutputType& type, std::size_t level) {
    std::string text = type.objectType ? std::string(type.objectType->name)
                                       : std::string(scalarName(type.scalarType));
    for (std::size_t i = 0; i < level; ++i) {
      text = type.wrappers[i] == OutputType::Wrapper::list ? "[" + text + "]" : text + "!";
    }
    return text;
  }

  // Being noreturn, it lets callers use the value directly after a failed check.
  [[noreturn]] void mismatch(const OutputType& type, std::size_t level, const json& value) {
    throw DecodingError::typeMismatch(
        describe(type, level), codingPath(),
        "Expected " + describe(type, level) + " but found " + std::string(kindName(value)) + ".");
  }

  const Schema* schema_;
  std::vector<PathEntry> path_;
};

}  // namespace

DataDict execute(const SelectionSetType& root, const nlohmann::json& data) {
  // Only the root's schema is used, for nested objects as well.
  return Executor(root.schema).object(root, data);
}

}  // namespace kavori::graphql
