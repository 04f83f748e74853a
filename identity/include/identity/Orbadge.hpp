#pragma once

#include <optional>
#include <string>
#include <utility>

#include "identity/Organization.hpp"

namespace kavori {

// One identity that an organization issued to the person. It holds its own
// copy of the organization, so it stays whole when the answer it came from is
// gone.
class Orbadge {
 public:
  Orbadge(std::string id, Organization organization, std::optional<std::string> email,
          std::string jobTitle)
      : id_(std::move(id)),
        organization_(std::move(organization)),
        email_(std::move(email)),
        jobTitle_(std::move(jobTitle)) {}

  // Opaque server text, never parsed.
  const std::string& id() const { return id_; }
  const Organization& organization() const { return organization_; }
  // Absent when the server sends none, which is not the same as an empty text.
  const std::optional<std::string>& email() const { return email_; }
  const std::string& jobTitle() const { return jobTitle_; }

  // By content, organization included: the identifier alone does not make
  // two Orbadges the same.
  bool operator==(const Orbadge&) const = default;

 private:
  std::string id_;
  Organization organization_;
  std::optional<std::string> email_;
  std::string jobTitle_;
};

}  // namespace kavori
