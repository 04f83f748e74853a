#pragma once

#include <span>
#include <string_view>

#include "graphql-schema/OutputType.hpp"
#include "graphql-schema/SchemaTypes.hpp"

namespace kavori::graphql {

struct SelectionSetType;

// A field argument; in this program always a reference to a variable of the
// operation.
struct Argument {
  std::string_view name;
  std::string_view variable;
};

// One entry of a selection list: a field, a named fragment spread or an
// inline fragment (a view).
struct Selection {
  enum class Kind : std::uint8_t { field, fragmentSpread, inlineFragment };

  static constexpr Selection field(std::string_view responseKey, OutputType type,
                                   std::span<const Argument> arguments = {}) {
    return Selection{Kind::field, responseKey, type, arguments, nullptr};
  }
  static constexpr Selection fragmentSpread(const SelectionSetType& fragment) {
    return Selection{
        Kind::fragmentSpread, {}, OutputType::scalar(ScalarType::string), {}, &fragment};
  }
  static constexpr Selection inlineFragment(const SelectionSetType& view) {
    return Selection{Kind::inlineFragment, {}, OutputType::scalar(ScalarType::string), {}, &view};
  }

  Kind kind;
  // The field's response key (no document here uses an alias, so it is also
  // the field name).
  std::string_view responseKey;
  OutputType type;
  std::span<const Argument> arguments;
  // The fragment spread, or the view of an inline fragment.
  const SelectionSetType* fragment;
};

// What a generated selection-set type tells the runtime: the schema type it
// reads, its selections in order, and the types a value of it also satisfies
// (itself first).
struct SelectionSetType {
  // The generated type's name, "RegisterDeviceMutation.Data.RegisterDevice".
  std::string_view name;
  ParentType parentType;
  std::span<const Selection> selections;
  std::span<const SelectionSetType* const> fulfilled;
  bool isInlineFragment;
  const Schema* schema;
};

}  // namespace kavori::graphql
