#pragma once

#include <optional>

#include "MacCore/UpdateCheckResult.hpp"

namespace kavori {

// The feed that tells of new versions of the app, over the update framework.
// Observable: implementations keep `isChecking` and `latest` in observed
// values, so that a tracked read hears of their next change. Read and called
// on the core executor.
class UpdateFeed {
 public:
  virtual ~UpdateFeed() = default;

  // A check runs, from its start until its cycle ends.
  virtual bool isChecking() const = 0;
  // The newest answer; nothing until one has arrived. A failed check,
  // download or install arrives as a new `failed` answer.
  virtual std::optional<UpdateCheckResult> latest() const = 0;
  // Starts a check in the background and returns at once; the answer comes
  // through `latest` and `isChecking`. May decline (the framework is busy).
  virtual void checkInBackground() = 0;
};

}  // namespace kavori
