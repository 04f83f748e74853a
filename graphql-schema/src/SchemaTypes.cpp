/*
 * Answers which object types satisfy an interface, a union or a fragment's parent type. ParentType
 * passes the question to the kind it holds, and the kinds do not compare alike: objects and
 * interfaces go by type name, unions by full ObjectType equality.
 */
#include "graphql-schema/SchemaTypes.hpp"

#include <algorithm>

namespace kavori::graphql {

bool InterfaceType::isImplementedBy(std::string_view typeName) const {
  return std::find(implementingObjects.begin(), implementingObjects.end(), typeName) !=
         implementingObjects.end();
}

bool ObjectType::implements(const InterfaceType& interface) const {
  // Compares addresses, so the interface must be the same object the list points to.
  return std::find(interfaces.begin(), interfaces.end(), &interface) != interfaces.end();
}

// Interfaces and key fields are compared in order, so the same entries listed differently make two
// types unequal.
bool ObjectType::operator==(const ObjectType& other) const {
  if (this == &other) return true;
  if (typeName != other.typeName) return false;
  if (!std::equal(interfaces.begin(), interfaces.end(), other.interfaces.begin(),
                  other.interfaces.end())) {
    return false;
  }
  if (keyFields.has_value() != other.keyFields.has_value()) return false;
  return !keyFields || std::equal(keyFields->begin(), keyFields->end(), other.keyFields->begin(),
                                  other.keyFields->end());
}

bool UnionType::contains(const ObjectType& object) const {
  // A type known only by name has no interfaces or key fields, so it equals a member only if that
  // member has none either.
  return std::any_of(possibleTypes.begin(), possibleTypes.end(),
                     [&](const ObjectType* member) { return *member == object; });
}

std::string_view ParentType::name() const {
  switch (kind_) {
    case Kind::object:
      return object_->typeName;
    case Kind::interface:
      return interface_->name;
    case Kind::union_:
      return unionType_->name;
  }
  return {};
}

bool ParentType::isSatisfiedBy(const ObjectType& object) const {
  switch (kind_) {
    case Kind::object:
      return object_->typeName == object.typeName;
    case Kind::interface:
      return interface_->isImplementedBy(object.typeName);
    case Kind::union_:
      return unionType_->contains(object);
  }
  return false;
}

}  // namespace kavori::graphql
