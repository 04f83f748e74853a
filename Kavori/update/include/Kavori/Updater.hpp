#pragma once

namespace kavori {

// The update framework's updater as the feed drives it: it checks, downloads,
// prepares and installs, and tells all of it to its UpdateDriver. Used on the
// core executor.
class Updater {
 public:
  virtual ~Updater() = default;

  // Gets ready to check. Throws an Error whose description says why the
  // updater cannot work; it then never checks.
  virtual void start() = 0;
  // Whether a check may start at all (started, and not installing).
  virtual bool canCheckForUpdates() const = 0;
  // A cycle runs, or a ready update waits for its install.
  virtual bool sessionInProgress() const = 0;
  // Starts a silent check; its outcome goes to the driver.
  virtual void checkForUpdatesInBackground() = 0;
  // The app quits: a ready update that waits for the quit is installed now,
  // without a relaunch.
  virtual void applicationWillTerminate() = 0;
};

}  // namespace kavori
