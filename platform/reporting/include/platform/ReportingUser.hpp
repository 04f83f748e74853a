#pragma once

#include <string>

namespace kavori {

// Who later records are about: an identifier only, never a name or address.
struct ReportingUser {
  std::string id;

  bool operator==(const ReportingUser&) const = default;
};

}  // namespace kavori
