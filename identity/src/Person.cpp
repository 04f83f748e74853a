#include "identity/Person.hpp"

#include <string_view>

#include "platform/Unicode.hpp"

namespace kavori {
namespace {

// The first user-perceived character of the trimmed name, upper-cased (full
// case mapping: "ß" becomes "SS"); empty for a blank name.
std::string initialOf(std::string_view name) {
  return uppercased(firstCharacter(trimmingWhitespaceAndNewlines(name)));
}

}  // namespace

std::string Person::initials() const {
  return initialOf(firstName_) + initialOf(familyName_);
}

}  // namespace kavori
