#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kavori {

// A file of shell-style variable assignments, as os-release(5) and
// machine-info(5) are: one KEY=VALUE a line, blank lines and "#" comments
// passed over, a value either bare, in single quotes (taken as it stands) or
// in double quotes (where a backslash keeps the next '"', '\', '$' or '`' as
// it is). Of a key given twice, the last counts. No shell expansion is ever
// made: the text is read, never run.
class VariableAssignments {
 public:
  explicit VariableAssignments(std::string_view text);

  // Nothing when the file cannot be read.
  static std::optional<VariableAssignments> read(const std::filesystem::path& file);
  // The operating system's identification under `root`: "etc/os-release",
  // else "usr/lib/os-release"; the first that can be read counts, as
  // os-release(5) says. Nothing when neither can.
  static std::optional<VariableAssignments> osRelease(const std::filesystem::path& root);

  std::optional<std::string> value(std::string_view key) const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace kavori
