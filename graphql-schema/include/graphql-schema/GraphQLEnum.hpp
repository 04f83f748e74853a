#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "graphql-schema/InputDict.hpp"

namespace kavori::graphql {

// What a generated enum tells the runtime: its cases in declaration order,
// each with its raw value (its text on the wire).
//   template <> struct EnumTraits<PersonAttributeType> {
//     static constexpr std::array cases = {std::pair{PersonAttributeType::email, "EMAIL"}, ...};
//   };
template <class E>
struct EnumTraits;

template <class E>
concept GraphQLEnumType = std::is_enum_v<E> && requires {
  EnumTraits<E>::cases;
};

template <GraphQLEnumType E>
constexpr std::string_view rawValue(E value) {
  for (const auto& [e, text] : EnumTraits<E>::cases) {
    if (e == value) return text;
  }
  return {};
}

// The case whose raw value is exactly `text` (case-sensitive, whole text).
template <GraphQLEnumType E>
constexpr std::optional<E> enumFromRawValue(std::string_view text) {
  for (const auto& [e, raw] : EnumTraits<E>::cases) {
    if (raw == text) return e;
  }
  return std::nullopt;
}

template <GraphQLEnumType E>
constexpr auto allCases() {
  std::array<E, EnumTraits<E>::cases.size()> result{};
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = EnumTraits<E>::cases[i].first;
  return result;
}

// An enum value of an answer: a listed case, or, when the server sends a
// value the enum does not list, that text (the fallback case). An unlisted
// value therefore never fails an answer.
template <GraphQLEnumType E>
class GraphQLEnum {
 public:
  GraphQLEnum(E value) : value_(value) {}
  explicit GraphQLEnum(std::string_view text) {
    if (auto listed = enumFromRawValue<E>(text)) {
      value_ = *listed;
    } else {
      value_ = std::string(text);
    }
  }

  // The listed case; nothing for the fallback case.
  std::optional<E> value() const {
    if (const E* listed = std::get_if<E>(&value_)) return *listed;
    return std::nullopt;
  }
  bool isFallback() const { return std::holds_alternative<std::string>(value_); }
  // The case's raw value, or the text received.
  std::string_view rawValue() const {
    if (const E* listed = std::get_if<E>(&value_)) return graphql::rawValue(*listed);
    return std::get<std::string>(value_);
  }
  nlohmann::ordered_json jsonValue() const { return std::string(rawValue()); }

  // Wrappers compare by their texts, so a fallback case whose text equals a
  // raw value equals that listed case.
  friend bool operator==(const GraphQLEnum& a, const GraphQLEnum& b) {
    return a.rawValue() == b.rawValue();
  }
  friend bool operator==(const GraphQLEnum& a, E b) { return a.rawValue() == graphql::rawValue(b); }
  std::size_t hashValue() const { return std::hash<std::string_view>{}(rawValue()); }

 private:
  std::variant<E, std::string> value_;
};

template <GraphQLEnumType E>
InputValue toInputValue(E value) {
  return InputValue(std::string(rawValue(value)));
}
template <GraphQLEnumType E>
InputValue toInputValue(const GraphQLEnum<E>& value) {
  return InputValue(std::string(value.rawValue()));
}

}  // namespace kavori::graphql

// An enum and its wrapper hash by their raw text.
template <kavori::graphql::GraphQLEnumType E>
struct std::hash<E> {
  std::size_t operator()(E value) const {
    return std::hash<std::string_view>{}(kavori::graphql::rawValue(value));
  }
};
template <kavori::graphql::GraphQLEnumType E>
struct std::hash<kavori::graphql::GraphQLEnum<E>> {
  std::size_t operator()(const kavori::graphql::GraphQLEnum<E>& value) const {
    return value.hashValue();
  }
};
