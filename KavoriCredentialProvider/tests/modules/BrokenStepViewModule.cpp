// A module the program must refuse: with WITH_ENTRY it has the entry but
// speaks an interface version that is not the program's; without it, it has
// no entry at all.
#include "ProviderStepView/StepViewModule.h"

#ifdef WITH_ENTRY
namespace {
const KavoriStepViewModule other{KAVORI_STEP_VIEW_VERSION + 1, nullptr, nullptr, nullptr};
}

extern "C" const KavoriStepViewModule* kavori_step_view_module(void) {
  return &other;
}
#else
extern "C" int kavori_not_a_step_view(void) {
  return 0;
}
#endif
