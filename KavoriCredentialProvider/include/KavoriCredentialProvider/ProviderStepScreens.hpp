#pragma once

#include <memory>

#include "MacCore/ProviderRequests.hpp"

namespace kavori {

// Where the extension's step view is shown. The controller hands it every
// snapshot of the request state machine as it changes, on the core
// executor; a snapshot with nothing to show (signing in, no choice) takes any
// window away. Buttons call `requests`' operations on the core executor.
class ProviderStepScreens {
 public:
  virtual ~ProviderStepScreens() = default;

  virtual void show(const ProviderRequests::Snapshot& snapshot,
                    const std::shared_ptr<ProviderRequests>& requests) = 0;
  // The request has ended: no screen stays.
  virtual void close() = 0;

  // Whether a snapshot has a screen to show.
  static bool hasScreen(const ProviderRequests::Snapshot& snapshot) {
    return snapshot.choice.has_value() || snapshot.step.kind() != ProviderStep::Case::signingIn;
  }
};

}  // namespace kavori
