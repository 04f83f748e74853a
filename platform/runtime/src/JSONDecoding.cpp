#include "platform/JSONDecoding.hpp"

#include "platform/JSONNesting.hpp"

namespace kavori {

JSONDecoding::Json JSONDecoding::parse(ByteView data) {
  std::optional<Json> document = parseJSONWithinNesting<Json>(data.begin(), data.end());
  if (!document) throw DecodingError::dataCorrupted({}, "The given data was not valid JSON.");
  return std::move(*document);
}

std::string JSONDecoding::foundKind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "a dictionary";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "a number";
    default:
      return "a value";
  }
}

const JSONDecoding::Json& JSONDecoding::object(const Json& value, const CodingPath& path) {
  if (!value.is_object()) {
    throw DecodingError::typeMismatch(
        "Dictionary<String, Any>", path,
        "Expected to decode Dictionary<String, Any> but found " + foundKind(value) + " instead.");
  }
  return value;
}

const JSONDecoding::Json& JSONDecoding::array(const Json& value, const CodingPath& path) {
  if (!value.is_array()) {
    throw DecodingError::typeMismatch(
        "Array<Any>", path,
        "Expected to decode Array<Any> but found " + foundKind(value) + " instead.");
  }
  return value;
}

const JSONDecoding::Json& JSONDecoding::keyedContainer(const Json& value, std::string_view type,
                                                       const CodingPath& path) {
  if (value.is_null()) {
    throw DecodingError::valueNotFound(std::string(type), path,
                                       "Cannot get keyed decoding container -- found null value "
                                       "instead");
  }
  return object(value, path);
}

const JSONDecoding::Json& JSONDecoding::member(const Json& object, const std::string& key,
                                               const CodingPath& path) {
  const auto found = object.find(key);
  if (found == object.end()) {
    throw DecodingError::keyNotFound(key, path, "No value associated with key \"" + key + "\".");
  }
  return *found;
}

const JSONDecoding::Json& JSONDecoding::required(const Json& object, const std::string& key,
                                                 std::string_view type, const CodingPath& path) {
  const Json& found = member(object, key, path);
  if (found.is_null()) {
    throw DecodingError::valueNotFound(
        std::string(type), appending(path, key),
        "Expected " + std::string(type) + " value but found null instead.");
  }
  return found;
}

const JSONDecoding::Json* JSONDecoding::optional(const Json& object, const std::string& key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string JSONDecoding::string(const Json& value, const CodingPath& path) {
  if (!value.is_string()) {
    throw DecodingError::typeMismatch(
        "String", path, "Expected to decode String but found " + foundKind(value) + " instead.");
  }
  return value.get<std::string>();
}

double JSONDecoding::number(const Json& value, const CodingPath& path) {
  if (!value.is_number()) {
    throw DecodingError::typeMismatch(
        "Double", path, "Expected to decode Double but found " + foundKind(value) + " instead.");
  }
  return value.get<double>();
}

Bytes JSONDecoding::data(const Json& value, const CodingPath& path) {
  if (value.is_null()) {
    throw DecodingError::valueNotFound("Data", path, "Expected Data value but found null instead.");
  }
  Bytes bytes;
  if (!base64Decode(string(value, path), bytes)) {
    throw DecodingError::dataCorrupted(path, "Encountered Data is not valid Base64.");
  }
  return bytes;
}

std::string JSONDecoding::requiredString(const Json& object, const std::string& key,
                                         const CodingPath& path) {
  const Json& value = required(object, key, "String", path);
  if (!value.is_string()) return string(value, appending(path, key));
  return value.get<std::string>();
}

std::optional<std::string> JSONDecoding::optionalString(const Json& object, const std::string& key,
                                                        const CodingPath& path) {
  const Json* value = optional(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) return string(*value, appending(path, key));
  return value->get<std::string>();
}

CodingPath JSONDecoding::appending(const CodingPath& path, std::string key) {
  CodingPath out = path;
  out.push_back(std::move(key));
  return out;
}

CodingPath JSONDecoding::appendingIndex(const CodingPath& path, std::size_t index) {
  return appending(path, "Index " + std::to_string(index));
}

}  // namespace kavori
