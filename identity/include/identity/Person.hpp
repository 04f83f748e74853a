#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "identity/Orbadge.hpp"
#include "identity/PersonAttribute.hpp"
#include "platform/Bytes.hpp"

namespace kavori {

// The signed-in person as the server describes them. Lives in memory only.
class Person {
 public:
  Person(std::string id, std::string firstName, std::string familyName, std::string fullName,
         std::optional<Bytes> profilePicture, std::vector<Orbadge> orbadges,
         std::vector<PersonAttribute> attributes)
      : id_(std::move(id)),
        firstName_(std::move(firstName)),
        familyName_(std::move(familyName)),
        fullName_(std::move(fullName)),
        profilePicture_(std::move(profilePicture)),
        orbadges_(std::move(orbadges)),
        attributes_(std::move(attributes)) {}

  const std::string& id() const { return id_; }
  // Both names are kept as the server gives them, untrimmed.
  const std::string& firstName() const { return firstName_; }
  const std::string& familyName() const { return familyName_; }
  const std::string& fullName() const { return fullName_; }
  // Raw image bytes, uninterpreted; absent differs from present and empty.
  const std::optional<Bytes>& profilePicture() const { return profilePicture_; }
  const std::vector<Orbadge>& orbadges() const { return orbadges_; }
  const std::vector<PersonAttribute>& attributes() const { return attributes_; }

  // The first character (grapheme cluster) of the trimmed first name and of
  // the trimmed family name, in that order, each upper-cased by the default
  // full case mapping: "" when both names are blank, "SS…" for a name that
  // begins with "ß". `fullName` plays no part.
  std::string initials() const;

  // Every field, lists in order: the same Orbadges in another order are a
  // change.
  bool operator==(const Person&) const = default;

 private:
  std::string id_;
  std::string firstName_;
  std::string familyName_;
  std::string fullName_;
  std::optional<Bytes> profilePicture_;
  std::vector<Orbadge> orbadges_;
  std::vector<PersonAttribute> attributes_;
};

}  // namespace kavori
