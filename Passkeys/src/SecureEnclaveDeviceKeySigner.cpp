#include "Passkeys/SecureEnclaveDeviceKeySigner.hpp"

#include "Passkeys/SecureEnclaveAccessControl.hpp"
#include "Passkeys/SecureEnclaveDeviceKeyError.hpp"
#include "device-lock/PasscodeOnlyAccessControl.hpp"
#include "passkey-crypto/COSEPublicKeyEncoder.hpp"
#include "platform/LAAuthenticationContext.hpp"

namespace kavori {

SecureEnclaveDeviceKeySigner::SecureEnclaveDeviceKeySigner(Bytes keyRepresentation,
                                                           std::string reason,
                                                           Confirmation confirmation,
                                                           Availability available,
                                                           DeviceKeyPlatform platform)
    : keyRepresentation_(std::move(keyRepresentation)),
      reason_(std::move(reason)),
      confirmation_(std::move(confirmation)),
      available_(std::move(available)),
      platform_(std::move(platform)) {}

Bytes SecureEnclaveDeviceKeySigner::exportCOSEPublicKey() const {
  if (!available_()) throw SecureEnclaveDeviceKeyError::secureEnclaveUnavailable();
  const SecureEnclaveP256SigningKey key = platform_.enclave->p256SigningKey(keyRepresentation_);
  return COSEPublicKeyEncoder::encodeES256(key.publicKey().x963Representation());
}

asio::awaitable<Bytes> SecureEnclaveDeviceKeySigner::sign(ByteView data,
                                                          std::string_view relyingParty) const {
  // Asked here, before anyone is asked to confirm. The enclave seals under
  // the master key of the keychain the blob was just read from, which that
  // read has opened: the question is answered from memory.
  if (!available_()) throw SecureEnclaveDeviceKeyError::secureEnclaveUnavailable();

  const DeviceConfirmation confirmation = co_await confirmation_();
  const DeviceKeyPlatform& platform = platform_;
  const Bytes& blob = keyRepresentation_;
  const VerificationPrompt prompt{reason_, std::string(relyingParty)};
  auto signing = [&platform, &blob, &prompt, confirmation, data]() -> Bytes {
    const bool passcodeOnly = confirmation == DeviceConfirmation::passcodeOnly;
    const SecAccessControl control =
        passcodeOnly ? PasscodeOnlyAccessControl::make()
                     : SecureEnclaveAccessControl::biometryCurrentSetOrDevicePasscode();
    const LAAccessControlOperation operation =
        passcodeOnly ? LAAccessControlOperation::useItem : LAAccessControlOperation::useKeySign;
    auto context = std::make_shared<LAAuthenticationContext>(platform.verifier);
    // The person sees the prompt here; nothing below runs unless they confirmed.
    context->evaluateAccessControl(control, operation, prompt);
    const SecureEnclaveP256SigningKey key =
        platform.enclave->p256SigningKey(blob, prompt, std::move(context));
    return derRepresentation(key.signature(data));
  };
  co_return co_await platform_.workers->run(std::move(signing));
}

}  // namespace kavori
