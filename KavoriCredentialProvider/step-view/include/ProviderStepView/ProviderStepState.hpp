#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ProviderStepView/StepViewModule.h"

namespace kavori {

// The view's own copy of what the request state machine publishes.
struct ProviderStepState {
  enum class Step { signingIn, noSession, setupUnavailable, noPasskey };

  struct Identity {
    std::string organization;
    std::optional<std::string> jobTitle;
    std::optional<std::string> email;

    bool operator==(const Identity&) const = default;
  };

  struct Choice {
    std::string rpId;
    std::vector<Identity> identities;

    bool operator==(const Choice&) const = default;
  };

  std::uint64_t serial = 0;
  Step step = Step::signingIn;
  // The relying party of noPasskey.
  std::string noPasskeyRpId;
  std::optional<Choice> choice;
  bool openingSetup = false;

  bool operator==(const ProviderStepState&) const = default;

  // A copy of the module interface's state; an unknown step reads as
  // signing in, which shows nothing.
  static ProviderStepState from(const KavoriStepState& state);
};

// The screens, in the order they are tested for.
enum class ProviderStepScreen { chooseIdentity, none, signedOut, setupUnavailable, noPasskey };

// Which screen a state shows: a choice, whatever the step says; then the
// step's own screen (none while signing in).
ProviderStepScreen screenFor(const ProviderStepState& state);

}  // namespace kavori
