#pragma once

#include <functional>
#include <string>

#include "Passkeys/DeviceKeyPlatform.hpp"
#include "Passkeys/DeviceKeySigner.hpp"
#include "device-lock/DeviceConfirmation.hpp"
#include "platform/Async.hpp"
#include "platform/Bytes.hpp"

namespace kavori {

// One Secure Enclave key, held as the blob read from its key item. Each
// signature asks which confirmation the computer uses, has the person confirm
// on a fresh authentication context, and signs with the key rebuilt on that
// context, so the person is asked once per signature.
class SecureEnclaveDeviceKeySigner final : public DeviceKeySigner {
 public:
  // Asked at every signature; may suspend.
  using Confirmation = std::function<asio::awaitable<DeviceConfirmation>()>;
  using Availability = std::function<bool()>;

  // Made by the store's signer(credentialId).
  SecureEnclaveDeviceKeySigner(Bytes keyRepresentation, std::string reason,
                               Confirmation confirmation, Availability available,
                               DeviceKeyPlatform platform);

  const Bytes& keyRepresentation() const { return keyRepresentation_; }
  const std::string& reason() const { return reason_; }

  // Throws secureEnclaveUnavailable, or the enclave's error for a blob it
  // cannot rebuild.
  Bytes exportCOSEPublicKey() const override;

  // 1. No Secure Enclave: secureEnclaveUnavailable, and nobody is asked.
  // 2. The confirmation: the password alone (the passcode-only access
  //    control, "use item"), or biometry or the password (the key's own
  //    access control, "sign").
  // 3. The person confirms, shown the reason and the relying party; a refusal or cancellation
  //    throws the local-authentication error unchanged, and nothing is signed.
  // 4. The key is rebuilt on that context (the enclave's error is thrown as
  //    it is) and signs; the result is DER (it begins with 0x30).
  asio::awaitable<Bytes> sign(ByteView data, std::string_view relyingParty) const override;

 private:
  Bytes keyRepresentation_;
  std::string reason_;
  Confirmation confirmation_;
  Availability available_;
  DeviceKeyPlatform platform_;
};

}  // namespace kavori
