// A step view module for the shipped program's tests: it draws nothing and
// presses as a person would, from a thread of its own as the real view
// does. Signed out it presses "Set up" (once the app is not being opened);
// on any other screen it presses the way out (Cancel or OK). Every state it
// is shown is written as a line to $KAVORI_SCRIPTED_VIEW_LOG.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "ProviderStepView/StepViewModule.h"

struct KavoriStepView {
  KavoriStepActions actions;
};

namespace {

const char* stepName(int step) {
  switch (step) {
    case KAVORI_STEP_NO_SESSION:
      return "noSession";
    case KAVORI_STEP_SETUP_UNAVAILABLE:
      return "setupUnavailable";
    case KAVORI_STEP_NO_PASSKEY:
      return "noPasskey";
    default:
      return "signingIn";
  }
}

KavoriStepView* openView(const KavoriStepActions* actions, const char*, char*, size_t) {
  return new KavoriStepView{*actions};
}

void showState(KavoriStepView* view, const KavoriStepState* state) {
  if (const char* log = std::getenv("KAVORI_SCRIPTED_VIEW_LOG")) {
    std::ofstream(log, std::ios::app)
        << stepName(state->step) << (state->hasChoice ? " choice" : "")
        << (state->openingSetup ? " openingSetup" : "") << "\n";
  }
  const KavoriStepActions actions = view->actions;
  const std::uint64_t serial = state->serial;
  if (state->hasChoice || state->step == KAVORI_STEP_SIGNING_IN) return;
  const bool setUp = state->step == KAVORI_STEP_NO_SESSION;
  if (setUp && state->openingSetup) return;
  std::thread([actions, serial, setUp] {
    if (setUp) {
      actions.setUp(actions.context, serial);
    } else {
      actions.dismiss(actions.context, serial);
    }
  }).join();
}

void closeView(KavoriStepView* view) {
  delete view;
}

const KavoriStepViewModule module{KAVORI_STEP_VIEW_VERSION, openView, showState, closeView};

}  // namespace

extern "C" const KavoriStepViewModule* kavori_step_view_module(void) {
  return &module;
}
