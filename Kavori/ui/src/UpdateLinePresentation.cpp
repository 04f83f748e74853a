#include "Kavori/UpdateLinePresentation.hpp"

namespace kavori {

UpdateLinePresentation presentUpdateLine(const std::optional<UpdateLine>& line,
                                         const VersionTexts& version, const UIStrings& texts) {
  using Layout = UpdateLinePresentation::Layout;
  UpdateLinePresentation shown;
  shown.tooltip = version.versionText;
  const std::string shortVersion = version.shortVersion.value_or("");
  if (!line) {
    shown.text = version.versionText;
    shown.accessibleValue = shown.text;
    return shown;
  }
  switch (*line) {
    case UpdateLine::notChecked:
    case UpdateLine::upToDate:
      shown.text = shortVersion;
      break;
    case UpdateLine::checking:
      shown.text = texts("Checking for updates…");
      break;
    case UpdateLine::downloading:
      shown.text = texts("Downloading…");
      break;
    case UpdateLine::couldNotCheck:
      shown.text = texts("Couldn’t check for updates");
      break;
    case UpdateLine::ready:
      shown.text = texts("Update and Restart");
      break;
    case UpdateLine::restarting:
      shown.text = texts("Restarting…");
      break;
  }
  shown.accessibleValue = shown.text;
  if (offersCheck(*line)) {
    shown.layout = Layout::checkButton;
    shown.accessibleLabel = texts("Check for updates");
    if (*line == UpdateLine::upToDate)
      shown.accessibleValue = texts("Up to date, version %1", {shortVersion});
  } else if (*line == UpdateLine::ready) {
    shown.layout = Layout::updateButton;
  } else {
    shown.spinner = isWorking(*line);
  }
  return shown;
}

std::optional<std::string> UpdateLineAnnouncement::shown(const std::optional<UpdateLine>& line) {
  const bool first = !seen_;
  const std::optional<UpdateLine> previous = last_;
  seen_ = true;
  last_ = line;
  if (!first && previous == UpdateLine::checking && line == UpdateLine::upToDate) {
    return "Up to date";
  }
  return std::nullopt;
}

void UpdateLineAnnouncement::hidden() {
  seen_ = false;
  last_.reset();
}

}  // namespace kavori
