#pragma once

// Header-only: for the tests of libraries that link MacCore.

#include "MacCore/PendingUpdate.hpp"
#include "platform/Observed.hpp"

namespace kavori::testing {

// A downloaded update the test makes ready; installing it only counts. As
// the updater's, the permission is given once: installing takes the update
// out of waiting until the test makes it ready again.
class TestPendingUpdate final : public PendingUpdate {
 public:
  bool isReady() const override { return ready.get(); }
  void installNow() override {
    if (!ready.get()) return;
    ++installs;
    ready.set(false);
  }

  // Observed, as the updater's own is: set it on the core executor.
  Observed<bool> ready{false};
  int installs = 0;
};

}  // namespace kavori::testing
