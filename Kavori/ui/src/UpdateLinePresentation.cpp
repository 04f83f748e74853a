#include "Kavori/UpdateLinePresentation.hpp"

namespace kavori {

UpdateLinePresentation presentUpdateLine(const std::optional<UpdateLine>& line,
                                         const VersionTexts& version) {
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
      shown.text = "Checking for updates…";
      break;
    case UpdateLine::downloading:
      shown.text = "Downloading…";
      break;
    case UpdateLine::couldNotCheck:
      shown.text = "Couldn’t check for updates";
      break;
    case UpdateLine::ready:
      shown.text = "Update and Restart";
      break;
    case UpdateLine::restarting:
      shown.text = "Restarting…";
      break;
  }
  shown.accessibleValue = shown.text;
  if (offersCheck(*line)) {
    shown.layout = Layout::checkButton;
    shown.accessibleLabel = "Check for updates";
    if (*line == UpdateLine::upToDate)
      shown.accessibleValue = "Up to date, version " + shortVersion;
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
