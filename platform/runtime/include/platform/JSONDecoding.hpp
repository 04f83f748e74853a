#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.hpp"
#include "platform/DecodingError.hpp"

namespace kavori {

// Reading a JSON document as the platform's JSON decoder reads it, failing
// with its DecodingError cases, so that a stored value that cannot be read is
// named the same way wherever it is read. Each check takes the coding path of
// the value it looks at.
struct JSONDecoding {
  using Json = nlohmann::ordered_json;

  JSONDecoding() = delete;

  // The document; dataCorrupted "The given data was not valid JSON." for
  // bytes that are no JSON (empty bytes and invalid UTF-8 included) and for
  // a document nested deeper than jsonNestingLimit.
  static Json parse(ByteView data);

  // How the decoder names what it found: "a string", "a number", "bool",
  // "an array", "a dictionary", "null".
  static std::string foundKind(const Json& value);

  // The value when it is an object, else typeMismatch
  // "Dictionary<String, Any>".
  static const Json& object(const Json& value, const CodingPath& path);
  // The value when it is an array, else typeMismatch "Array<Any>".
  static const Json& array(const Json& value, const CodingPath& path);
  // The value as a keyed container of `type`: valueNotFound when null, else
  // as `object`.
  static const Json& keyedContainer(const Json& value, std::string_view type,
                                    const CodingPath& path);
  // A member that must be there, null or not: keyNotFound when missing.
  // `path` is the object's.
  static const Json& member(const Json& object, const std::string& key, const CodingPath& path);
  // A member that must be there: keyNotFound when missing, valueNotFound of
  // `type` when null. `path` is the object's.
  static const Json& required(const Json& object, const std::string& key, std::string_view type,
                              const CodingPath& path);
  // A member that may be missing or null: nullptr then.
  static const Json* optional(const Json& object, const std::string& key);
  // The value's text, else typeMismatch "String".
  static std::string string(const Json& value, const CodingPath& path);
  // The value as a Double, else typeMismatch "Double".
  static double number(const Json& value, const CodingPath& path);
  // The bytes of standard base64 text: valueNotFound "Data" when null,
  // typeMismatch "String" when no text, dataCorrupted when not base64.
  static Bytes data(const Json& value, const CodingPath& path);
  // The text of a member that must be there, or of one that may be missing or
  // null, failing as `required` and `string` do; `path` is the object's, and
  // the member's path is built only for a failure.
  static std::string requiredString(const Json& object, const std::string& key,
                                    const CodingPath& path);
  static std::optional<std::string> optionalString(const Json& object, const std::string& key,
                                                   const CodingPath& path);

  // The path of a member or of an element, as the decoder writes it.
  static CodingPath appending(const CodingPath& path, std::string key);
  static CodingPath appendingIndex(const CodingPath& path, std::size_t index);
};

}  // namespace kavori
