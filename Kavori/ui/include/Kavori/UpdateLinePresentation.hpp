#pragma once

#include <optional>
#include <string>

#include "Kavori/UIStrings.hpp"
#include "MacCore/UpdateLine.hpp"

namespace kavori {

// The version as the app's bundle states it.
struct VersionTexts {
  // The short version ("1.4"); nothing when the bundle has none.
  std::optional<std::string> shortVersion;
  // "1.4 (212)", a missing part standing as empty text.
  std::string versionText;

  bool operator==(const VersionTexts&) const = default;
};

// The trailing part of the settings page's version line.
struct UpdateLinePresentation {
  enum class Layout {
    // A row button of the text and the check glyph that checks for updates.
    checkButton,
    // The primary "Update and Restart" button.
    updateButton,
    // The text alone, after a spinner while work is under way.
    status,
  };

  Layout layout = Layout::status;
  std::string text;
  bool spinner = false;
  // For assistive technologies: the check button is labelled "Check for
  // updates"; elsewhere the label is empty and the text is the value.
  std::string accessibleLabel;
  std::string accessibleValue;
  // Over every layout: the version with its build.
  std::string tooltip;

  bool operator==(const UpdateLinePresentation&) const = default;
};

// `line` is nothing when the app has no update feed: the version text alone.
UpdateLinePresentation presentUpdateLine(const std::optional<UpdateLine>& line,
                                         const VersionTexts& version, const UIStrings& texts = {});

// Which changes of the update line are spoken while it is shown: only a
// check that ends up to date ("Up to date"), whoever started it.
class UpdateLineAnnouncement {
 public:
  // The line as it is shown now; what to announce (the source text), if
  // anything. The line as first shown is never announced.
  std::optional<std::string> shown(const std::optional<UpdateLine>& line);
  // The line is no longer shown; the next one shown is a first again.
  void hidden();

 private:
  bool seen_ = false;
  std::optional<UpdateLine> last_;
};

}  // namespace kavori
