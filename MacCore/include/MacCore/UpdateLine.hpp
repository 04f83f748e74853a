#pragma once

namespace kavori {

// What the settings page's update line shows.
enum class UpdateLine {
  notChecked,
  checking,
  downloading,
  upToDate,
  couldNotCheck,
  ready,
  restarting
};

// The line offers "Check for updates".
constexpr bool offersCheck(UpdateLine line) {
  return line == UpdateLine::notChecked || line == UpdateLine::upToDate ||
         line == UpdateLine::couldNotCheck;
}

// The line shows progress.
constexpr bool isWorking(UpdateLine line) {
  return line == UpdateLine::checking || line == UpdateLine::downloading ||
         line == UpdateLine::restarting;
}

}  // namespace kavori
