#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Date.hpp"

namespace kavori {

// The rules by which a detailed-diagnostics report writes what it did not
// make itself, so that nothing but the program's own vocabulary and values
// of a known shape leaves the Mac.
struct ReportText {
  // The shapes values from outside must have to be written as they are.
  enum class Pattern {
    // "org.kavori.macos"
    bundle,
    // At most four dot-separated fields of 1 to 6 digits: "1.2.3".
    version,
    // "24B83", "24A5331b"
    macOSBuild,
    // "Mac14,2", "MacBookPro18,3"
    model,
    // "en", "en-US", "zh-Hans-CN"
    language,
    // Lower-case host names of two to nine labels: "example.com".
    site,
  };

  // The value when the whole of it has the shape; otherwise only its length,
  // "(left out, <n> characters)" counting user-perceived characters; and
  // "(unknown)" for no value.
  static std::string tested(const std::optional<std::string>& value, Pattern pattern);

  // "2026-01-01 09:30:00": UTC, whole seconds, no zone letter.
  static std::string date(Date date);

  // Every occurrence of `homeDirectory` (exact), then every whole-word
  // occurrence of `computerName` and of `userName` (any letter case), over
  // the whole text, replaced by "(home folder)", "(computer)" and "(user)".
  // An absent or empty name replaces nothing.
  static std::string scrubbed(std::string text, const std::optional<std::string>& homeDirectory,
                              const std::optional<std::string>& computerName,
                              const std::string& userName);

  // Replaces the occurrences of `name`, compared without regard to letter
  // case, that neither a letter nor a number touches on either side.
  static std::string replacingWholeWords(std::string_view text, std::string_view name,
                                         std::string_view placeholder);

  // Code points of the canonical (NFC) form, for ordering texts as the
  // platform's canonical comparison does.
  static std::string canonical(std::string_view text);
};

}  // namespace kavori
