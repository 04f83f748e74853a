#pragma once

#include <optional>
#include <string>
#include <utility>

namespace kavori {

// An organization that issues Orbadges, as the server describes it. Every text
// is kept exactly as the server sent it: the colour, logo address and domain
// are shown or passed on, never interpreted here.
class Organization {
 public:
  Organization(std::string id, std::string name, std::optional<std::string> brandColor,
               std::optional<std::string> logoUrl, std::optional<std::string> primaryDomain)
      : id_(std::move(id)),
        name_(std::move(name)),
        brandColor_(std::move(brandColor)),
        logoUrl_(std::move(logoUrl)),
        primaryDomain_(std::move(primaryDomain)) {}

  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  const std::optional<std::string>& brandColor() const { return brandColor_; }
  const std::optional<std::string>& logoUrl() const { return logoUrl_; }
  const std::optional<std::string>& primaryDomain() const { return primaryDomain_; }

  // By content: the same identifier with any other field changed is another
  // value, so a new colour or logo counts as a change of the person.
  bool operator==(const Organization&) const = default;

 private:
  std::string id_;
  std::string name_;
  std::optional<std::string> brandColor_;
  std::optional<std::string> logoUrl_;
  std::optional<std::string> primaryDomain_;
};

}  // namespace kavori
