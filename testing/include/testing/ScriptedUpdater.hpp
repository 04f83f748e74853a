#pragma once

// Header-only: for the tests of libraries that link the app's update library.

#include <exception>

#include "Kavori/Updater.hpp"

namespace kavori::testing {

// The update framework's updater as a test scripts it: it only counts what it
// is asked. The test plays the framework's side by calling the driver itself.
class ScriptedUpdater final : public Updater {
 public:
  void start() override {
    ++starts;
    if (startFailure) std::rethrow_exception(startFailure);
  }
  bool canCheckForUpdates() const override { return canCheck; }
  bool sessionInProgress() const override { return inSession; }
  void checkForUpdatesInBackground() override { ++backgroundChecks; }
  void applicationWillTerminate() override { ++terminations; }

  std::exception_ptr startFailure;
  bool canCheck = true;
  bool inSession = false;
  int starts = 0;
  int backgroundChecks = 0;
  int terminations = 0;
};

}  // namespace kavori::testing
