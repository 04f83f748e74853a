#include "KavoriCredentialProvider/ModuleStepScreens.hpp"

namespace kavori {

ModuleStepScreens::ModuleStepScreens(Executor core)
    : core_(std::move(core)), logger_("org.kavori.app", "CredentialProvider") {}

void ModuleStepScreens::show(const ProviderRequests::Snapshot& snapshot,
                             const std::shared_ptr<ProviderRequests>& requests) {
  if (!hasScreen(snapshot)) return;
  logger_.error("No step view can be shown; the step is closed");
  requests->dismiss();
}

}  // namespace kavori
