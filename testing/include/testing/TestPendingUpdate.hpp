#pragma once

// Header-only: for the tests of libraries that link MacCore.

#include "MacCore/PendingUpdate.hpp"
#include "platform/Observed.hpp"

namespace kavori::testing {

// A downloaded update the test makes ready; installing it only counts.
class TestPendingUpdate final : public PendingUpdate {
 public:
  bool isReady() const override { return ready.get(); }
  void installNow() override {
    if (ready.get()) ++installs;
  }

  // Observed, as the updater's own is: set it on the core executor.
  Observed<bool> ready{false};
  int installs = 0;
};

}  // namespace kavori::testing
