/*
 * The step view module's binary interface: the one symbol the credential
 * provider looks up after opening the module, and the plain C types that
 * cross between the two. The program links no UI toolkit; it opens the module
 * only when a screen must be shown, so everything here stays C: no toolkit
 * type, no C++ type, no ownership that crosses the boundary.
 *
 * Bump KAVORI_STEP_VIEW_VERSION with every change to a type or a function
 * below; the program refuses a module whose version differs.
 */
#ifndef KAVORI_PROVIDER_STEP_VIEW_MODULE_H
#define KAVORI_PROVIDER_STEP_VIEW_MODULE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KAVORI_STEP_VIEW_VERSION 1u
#define KAVORI_STEP_VIEW_ENTRY "kavori_step_view_module"

/* The request state machine's step. */
enum {
  KAVORI_STEP_SIGNING_IN = 0,
  KAVORI_STEP_NO_SESSION = 1,
  KAVORI_STEP_SETUP_UNAVAILABLE = 2,
  KAVORI_STEP_NO_PASSKEY = 3
};

/* An Orbadge offered in a choice. Texts are UTF-8; NULL means absent. */
typedef struct KavoriStepIdentity {
  const char* organization;
  const char* jobTitle;
  const char* email;
} KavoriStepIdentity;

/* What the view draws from: the state machine's step, choice and whether
 * the app is being opened to set up. Only read during `show`. */
typedef struct KavoriStepState {
  /* Handed back with every press made on the screen drawn from this state. */
  uint64_t serial;
  int step;
  /* The relying party of KAVORI_STEP_NO_PASSKEY; NULL for the other steps. */
  const char* noPasskeyRpId;
  /* Non-zero when a choice waits for the person; then the two below. */
  int hasChoice;
  const char* choiceRpId;
  const KavoriStepIdentity* identities;
  size_t identityCount;
  int openingSetup;
} KavoriStepState;

/* The person's presses, called on the view's own thread: each must only
 * hand the press over (post it) and return. `index` is the identity's place
 * in the state's list. */
typedef struct KavoriStepActions {
  void* context;
  void (*choose)(void* context, uint64_t serial, size_t index);
  void (*setUp)(void* context, uint64_t serial);
  /* Cancel, OK, or the window closed. */
  void (*dismiss)(void* context, uint64_t serial);
} KavoriStepActions;

typedef struct KavoriStepView KavoriStepView;

typedef struct KavoriStepViewModule {
  uint32_t version;
  /* Starts the toolkit on a thread of its own. NULL, with a message in
   * `error` (always terminated), when the view cannot be shown here; at most
   * one view per process. `actions` is copied; its context must stay valid
   * until `close` returns. `iconFile` may be NULL: the product's mark is shown. */
  KavoriStepView* (*open)(const KavoriStepActions* actions, const char* iconFile, char* error,
                          size_t errorSize);
  /* Copies `state`; the window shows its screen, or goes away when it has
   * nothing to show. Never blocks on the view's thread. */
  void (*show)(KavoriStepView* view, const KavoriStepState* state);
  /* Takes the window away, ends the toolkit and its thread and frees
   * `view`: no press arrives once it has returned. */
  void (*close)(KavoriStepView* view);
} KavoriStepViewModule;

typedef const KavoriStepViewModule* (*KavoriStepViewEntry)(void);

/* The module's one exported symbol, KAVORI_STEP_VIEW_ENTRY. */
const KavoriStepViewModule* kavori_step_view_module(void);

#ifdef __cplusplus
}
#endif

#endif
