#include "platform/CoreBridge.hpp"

namespace kavori {

CoreBridge::CoreBridge(Executor core, GuiPost gui)
    : core_(std::move(core)),
      gui_(std::move(gui)),
      logger_(UnifiedLog::logger(platformLogSubsystem, "CoreBridge")) {}

}  // namespace kavori
