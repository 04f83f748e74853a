#pragma once

#include <string>
#include <utility>
#include <vector>

#include "AppFoundation/FailureCase.hpp"
#include "platform/Error.hpp"

namespace kavori {

// A failure that names itself with the given parts.
class NamedTestFailure final : public Error, public NamedFailure {
 public:
  explicit NamedTestFailure(std::vector<std::string> parts) : parts_(std::move(parts)) {}
  std::vector<std::string> failureNameParts() const override { return parts_; }

 private:
  std::vector<std::string> parts_;
};

// The failure case named exactly `name` (dot-separated parts).
inline FailureCase failureNamed(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : name) {
    if (c == '.') {
      parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(std::move(part));
  return FailureCase(NamedTestFailure(std::move(parts)));
}

}  // namespace kavori
