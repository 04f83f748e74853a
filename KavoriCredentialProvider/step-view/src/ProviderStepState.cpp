#include "ProviderStepView/ProviderStepState.hpp"

namespace kavori {

namespace {

std::optional<std::string> text(const char* value) {
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

ProviderStepState ProviderStepState::from(const KavoriStepState& state) {
  ProviderStepState copy;
  copy.serial = state.serial;
  switch (state.step) {
    case KAVORI_STEP_NO_SESSION:
      copy.step = Step::noSession;
      break;
    case KAVORI_STEP_SETUP_UNAVAILABLE:
      copy.step = Step::setupUnavailable;
      break;
    case KAVORI_STEP_NO_PASSKEY:
      copy.step = Step::noPasskey;
      copy.noPasskeyRpId = text(state.noPasskeyRpId).value_or("");
      break;
    default:
      copy.step = Step::signingIn;
      break;
  }
  if (state.hasChoice) {
    Choice choice{text(state.choiceRpId).value_or(""), {}};
    if (state.identities) {
      for (std::size_t i = 0; i < state.identityCount; ++i) {
        const KavoriStepIdentity& identity = state.identities[i];
        choice.identities.push_back(Identity{text(identity.organization).value_or(""),
                                             text(identity.jobTitle), text(identity.email)});
      }
    }
    copy.choice = std::move(choice);
  }
  copy.openingSetup = state.openingSetup != 0;
  return copy;
}

ProviderStepScreen screenFor(const ProviderStepState& state) {
  if (state.choice) return ProviderStepScreen::chooseIdentity;
  switch (state.step) {
    case ProviderStepState::Step::signingIn:
      return ProviderStepScreen::none;
    case ProviderStepState::Step::noSession:
      return ProviderStepScreen::signedOut;
    case ProviderStepState::Step::setupUnavailable:
      return ProviderStepScreen::setupUnavailable;
    case ProviderStepState::Step::noPasskey:
      return ProviderStepScreen::noPasskey;
  }
  return ProviderStepScreen::none;
}

}  // namespace kavori
