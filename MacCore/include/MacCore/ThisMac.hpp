#pragma once

#include <optional>
#include <string>

namespace kavori {

// Facts about this computer that a detailed-diagnostics report reads, and
// the names it scrubs from the text. Read afresh on every call.
class ThisMac {
 public:
  virtual ~ThisMac() = default;

  // The operating system's version as major.minor.patch.
  virtual std::string osVersion() const = 0;
  // The operating system's build.
  virtual std::optional<std::string> osBuild() const = 0;
  // The hardware model identifier.
  virtual std::optional<std::string> model() const = 0;
  // The first of the person's preferred languages.
  virtual std::optional<std::string> language() const = 0;
  virtual std::optional<std::string> computerName() const = 0;
  // The login user's short name.
  virtual std::string userName() const = 0;
  // The current user's home folder.
  virtual std::optional<std::string> homeDirectory() const = 0;
};

}  // namespace kavori
