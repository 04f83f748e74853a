#pragma once

#include <array>
#include <cstdint>

namespace kavori::graphql {

struct SelectionSetType;

// The scalars an answer carries. A custom scalar (a date-time, say) travels
// as text; an enum travels as text and is read through the enum wrapper.
enum class ScalarType : std::uint8_t { string, id, boolean, int32, float64, custom, enumeration };

// The declared type of a selected field: a scalar or a selection set, inside
// any nesting of non-null and list wrappers.
struct OutputType {
  enum class Wrapper : std::uint8_t { nonNull, list };
  static constexpr std::size_t maxWrappers = 6;

  static constexpr OutputType scalar(ScalarType scalar) { return OutputType{scalar, nullptr}; }
  static constexpr OutputType object(const SelectionSetType& type) {
    return OutputType{ScalarType::string, &type};
  }
  constexpr OutputType nonNull() const { return wrapped(Wrapper::nonNull); }
  constexpr OutputType list() const { return wrapped(Wrapper::list); }

  bool isObject() const { return objectType != nullptr; }

  ScalarType scalarType;
  // The selection set of an object field; null for a scalar.
  const SelectionSetType* objectType;
  // Wrappers from the innermost out.
  std::array<Wrapper, maxWrappers> wrappers{};
  std::uint8_t wrapperCount = 0;

 private:
  constexpr OutputType(ScalarType scalar, const SelectionSetType* object)
      : scalarType(scalar), objectType(object) {}
  constexpr OutputType wrapped(Wrapper wrapper) const {
    OutputType result = *this;
    result.wrappers[result.wrapperCount++] = wrapper;
    return result;
  }
};

}  // namespace kavori::graphql
