#include "Kavori/SetupFlow.hpp"

#include "MacCore/Setup.hpp"

namespace kavori {

SetupFlow SetupFlow::of(std::shared_ptr<Setup> setup) {
  return SetupFlow{
      .screen = [setup] { return setup->screen(); },
      .continueSetup = [setup] { return setup->continueSetup(); },
      .backToStart = [setup] { setup->backToStart(); },
      .turnOn = [setup] { return setup->turnOn(); },
      .retryTurnOn = [setup] { return setup->retryTurnOn(); },
      .openSystemSettings = [setup] { return setup->openSystemSettings(); },
      .waitForTheSwitch = [setup] { return setup->waitForTheSwitch(); },
      .done = [setup](bool openAtLogin) { return setup->done(openAtLogin); },
  };
}

}  // namespace kavori
