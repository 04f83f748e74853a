#pragma once

namespace kavori {

// A downloaded update waiting to be installed. Observable: implementations
// keep `isReady` in an observed value, so that a tracked read hears of its
// next change. Read and changed on the core executor.
class PendingUpdate {
 public:
  virtual ~PendingUpdate() = default;

  // True exactly while an update has been downloaded and its install can be
  // started.
  virtual bool isReady() const = 0;
  // Hands the held install answer back to the updater, which installs the
  // update and relaunches the app; does nothing when nothing is held.
  virtual void installNow() = 0;
};

}  // namespace kavori
