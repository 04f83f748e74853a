#pragma once

#include <optional>
#include <span>
#include <string_view>

// The three kinds of named output type the runtime works with. The generated
// schema defines every value once, as a constant; nothing copies them, so a
// value's address is its identity.
namespace kavori::graphql {

struct InterfaceType {
  std::string_view name;
  // The typenames of every object type that implements the interface. This
  // list, not an object's own interface list, decides a type condition.
  std::span<const std::string_view> implementingObjects;
  std::optional<std::span<const std::string_view>> keyFields;

  bool isImplementedBy(std::string_view typeName) const;
};

struct ObjectType {
  std::string_view typeName;
  std::span<const InterfaceType* const> interfaces;
  std::optional<std::span<const std::string_view>> keyFields;

  bool implements(const InterfaceType& interface) const;
  // Equal typename, interfaces and key fields.
  bool operator==(const ObjectType& other) const;
};

struct UnionType {
  std::string_view name;
  std::span<const ObjectType* const> possibleTypes;

  bool contains(const ObjectType& object) const;
};

// The schema type a selection set reads the fields of: an object type, an
// interface or a union.
class ParentType {
 public:
  enum class Kind { object, interface, union_ };

  constexpr ParentType(const ObjectType& object) : kind_(Kind::object), object_(&object) {}
  constexpr ParentType(const InterfaceType& interface)
      : kind_(Kind::interface), interface_(&interface) {}
  constexpr ParentType(const UnionType& unionType) : kind_(Kind::union_), unionType_(&unionType) {}

  Kind kind() const { return kind_; }
  const ObjectType* object() const { return kind_ == Kind::object ? object_ : nullptr; }
  const InterfaceType* interface() const { return kind_ == Kind::interface ? interface_ : nullptr; }
  const UnionType* unionType() const { return kind_ == Kind::union_ ? unionType_ : nullptr; }
  std::string_view name() const;

  // Whether a type condition on this type holds for an answer object whose
  // typename resolved to `object`.
  bool isSatisfiedBy(const ObjectType& object) const;

 private:
  Kind kind_;
  union {
    const ObjectType* object_;
    const InterfaceType* interface_;
    const UnionType* unionType_;
  };
};

// How the runtime reaches a schema from a selection set: the typename table.
struct Schema {
  const ObjectType* (*objectType)(std::string_view typeName);
};

}  // namespace kavori::graphql
