#include "Passkeys/PasskeyKind.hpp"

#include <utility>

#include "Passkeys/PasskeyRegistration.hpp"

namespace kavori {

template <class Result>
PasskeyKind<Result> PasskeyKind<Result>::professional(
    std::string orbadgeId, std::string rpId) requires std::same_as<Result, Passkey> {
  PasskeyKind kind;
  kind.challenge = [orbadgeId, rpId](const PasskeyRegistration& registration,
                                     const std::string& deviceId) {
    return registration.professional()->requestPasskeyChallenge(deviceId, orbadgeId, rpId);
  };
  kind.submit = [orbadgeId, rpId](const PasskeyRegistration& registration,
                                  const PreparedRegistration<Passkey>& prepared) {
    return registration.professional()->createPasskeyCredential(CreatePasskeyCredentialRequest{
        orbadgeId, prepared.deviceId, rpId, prepared.challenge, prepared.material});
  };
  kind.credentialId = [](const Passkey& passkey) { return passkey.credentialId(); };
  kind.keepsUnansweredKey = true;
  return kind;
}

template <class Result>
PasskeyKind<Result> PasskeyKind<Result>::personal() requires
    std::same_as<Result, RegisteredPersonalPasskey> {
  PasskeyKind kind;
  kind.challenge = [](const PasskeyRegistration& registration, const std::string& deviceId) {
    return registration.personal()->requestPersonalPasskeyChallenge(deviceId);
  };
  kind.submit = [](const PasskeyRegistration& registration,
                   const PreparedRegistration<RegisteredPersonalPasskey>& prepared) {
    return registration.personal()->registerPersonalPasskey(
        RegisterPersonalPasskeyRequest{prepared.deviceId, prepared.challenge, prepared.material});
  };
  kind.credentialId = [](const RegisteredPersonalPasskey& passkey) { return passkey.credentialId; };
  kind.keepsUnansweredKey = false;
  return kind;
}

template PasskeyKind<Passkey> PasskeyKind<Passkey>::professional(std::string, std::string);
template PasskeyKind<RegisteredPersonalPasskey> PasskeyKind<RegisteredPersonalPasskey>::personal();

}  // namespace kavori
