#pragma once

#include "KavoriCredentialProvider/ProviderStepScreens.hpp"
#include "platform/Async.hpp"
#include "platform/Log.hpp"

namespace kavori {

// The shipped program's step view. The view's toolkit is not linked into
// the program, so that a signature for a single match never pays for it;
// this build has no view module yet, so a screen that must be shown is
// closed as the person closing it would (Cancel or OK), and logged.
class ModuleStepScreens final : public ProviderStepScreens {
 public:
  explicit ModuleStepScreens(Executor core);

  void show(const ProviderRequests::Snapshot& snapshot,
            const std::shared_ptr<ProviderRequests>& requests) override;
  void close() override {}

 private:
  Executor core_;
  Logger logger_;
};

}  // namespace kavori
