#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace kavori::graphql {

// A nullable input field: absent (the member is left out of the JSON
// object), null (written as JSON null) or a value. The three travel
// differently, so a plain optional converts only by saying which state its
// emptiness means.
template <class T>
class GraphQLNullable {
 public:
  // Absent.
  GraphQLNullable() = default;
  GraphQLNullable(T value) : state_(std::move(value)) {}
  // A value of anything T is made from ("text" for a text field).
  template <class U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
           !std::is_same_v<std::decay_t<U>, GraphQLNullable>) GraphQLNullable(U&& value)
      : state_(std::in_place_type<T>, std::forward<U>(value)) {}

  static GraphQLNullable absent() { return GraphQLNullable(); }
  static GraphQLNullable null() {
    GraphQLNullable result;
    result.state_ = Null{};
    return result;
  }
  // The value, or null when there is none.
  static GraphQLNullable orNull(std::optional<T> value) {
    return value ? GraphQLNullable(std::move(*value)) : null();
  }
  // The value, or absent when there is none.
  static GraphQLNullable orAbsent(std::optional<T> value) {
    return value ? GraphQLNullable(std::move(*value)) : absent();
  }

  bool isAbsent() const { return std::holds_alternative<Absent>(state_); }
  bool isNull() const { return std::holds_alternative<Null>(state_); }
  bool hasValue() const { return std::holds_alternative<T>(state_); }
  const T& value() const { return std::get<T>(state_); }

  bool operator==(const GraphQLNullable&) const = default;

 private:
  struct Absent {
    bool operator==(const Absent&) const = default;
  };
  struct Null {
    bool operator==(const Null&) const = default;
  };
  std::variant<Absent, Null, T> state_;
};

}  // namespace kavori::graphql
