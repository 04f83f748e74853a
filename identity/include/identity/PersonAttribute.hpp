#pragma once

#include <string>
#include <utility>

#include "platform/Date.hpp"

namespace kavori {

enum class PersonAttributeType { email, phone };

// A contact detail the person has verified. The server answer's mapper leaves
// out details of unknown kind or without a readable time, so every attribute
// has both.
class PersonAttribute {
 public:
  PersonAttribute(std::string id, PersonAttributeType type, std::string value, Date verifiedAt)
      : id_(std::move(id)), type_(type), value_(std::move(value)), verifiedAt_(verifiedAt) {}

  const std::string& id() const { return id_; }
  PersonAttributeType type() const { return type_; }
  const std::string& value() const { return value_; }
  Date verifiedAt() const { return verifiedAt_; }

  // The verification time compares as the exact instant: a re-verification a
  // moment later is a change.
  bool operator==(const PersonAttribute&) const = default;

 private:
  std::string id_;
  PersonAttributeType type_;
  std::string value_;
  Date verifiedAt_;
};

}  // namespace kavori
