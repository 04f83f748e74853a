#pragma once

#include <memory>
#include <string>

#include "platform/Bytes.hpp"
#include "platform/DeviceMasterKey.hpp"
#include "platform/LAAuthenticationContext.hpp"
#include "platform/P256.hpp"
#include "platform/SecAccessControl.hpp"
#include "platform/UserVerifier.hpp"

namespace kavori {

// A P-256 signing key of the Secure Enclave, rebuilt for one use. Its data
// representation is the only form in which it outlives that use.
class SecureEnclaveP256SigningKey {
 public:
  // The opaque wrapped key: only the enclave that made it can rebuild it.
  const Bytes& dataRepresentation() const { return dataRepresentation_; }
  const SecAccessControl& accessControl() const { return accessControl_; }
  const P256PublicKey& publicKey() const { return publicKey_; }

  // ECDSA over the SHA-256 digest of `data`, raw r||s. When the key's access
  // control asks for it, the person is verified first (with the prompt given
  // when the key was rebuilt), unless the key was rebuilt with an
  // authentication context already evaluated for a confirmation this key
  // accepts; a refusal throws the verifier's error and nothing is signed.
  // Library failures throw CryptoKitError.
  P256Signature signature(ByteView data) const;

 private:
  friend class SecureEnclave;
  SecureEnclaveP256SigningKey(Bytes dataRepresentation, SecAccessControl accessControl,
                              P256PublicKey publicKey, P256PrivateKey privateKey,
                              std::shared_ptr<UserVerifier> verifier, VerificationPrompt prompt,
                              std::shared_ptr<const LAAuthenticationContext> context)
      : dataRepresentation_(std::move(dataRepresentation)),
        accessControl_(accessControl),
        publicKey_(publicKey),
        privateKey_(std::move(privateKey)),
        verifier_(std::move(verifier)),
        prompt_(std::move(prompt)),
        context_(std::move(context)) {}

  Bytes dataRepresentation_;
  SecAccessControl accessControl_;
  P256PublicKey publicKey_;
  P256PrivateKey privateKey_;
  std::shared_ptr<UserVerifier> verifier_;
  VerificationPrompt prompt_;
  std::shared_ptr<const LAAuthenticationContext> context_;
};

// The Secure Enclave as this platform provides it: a P-256 key's private
// scalar never leaves it in the clear but only sealed (AES-256-GCM) under the
// device master key, together with its access control and public key; that
// sealed blob is the key's data representation. A blob sealed on another
// device, or before the master key was lost, does not rebuild.
//
// Every operation is synchronous and may run on any thread at the same time
// as others; nothing is kept between calls.
class SecureEnclave {
 public:
  SecureEnclave(std::shared_ptr<DeviceMasterKey> masterKey, std::shared_ptr<UserVerifier> verifier);

  // Whether this device can hold enclave keys now: its master key can be had.
  bool isAvailable() const;

  // A new compact-representable P-256 signing key protected by
  // `accessControl`. Throws the master-key keeper's error when there is no
  // master key, CryptoKitError when the library fails.
  SecureEnclaveP256SigningKey makeP256SigningKey(const SecAccessControl& accessControl) const;

  // Rebuilds a key from its data representation; `prompt` is what the person
  // is shown when a use of the key must be confirmed. Throws CryptoKitError
  // (incorrectParameterSize or invalidParameter for bytes that are no wrapped
  // key, authenticationFailure for a key that this device did not make) or the
  // master-key keeper's error.
  SecureEnclaveP256SigningKey p256SigningKey(ByteView dataRepresentation,
                                             VerificationPrompt prompt = {}) const;
  // The same, with `authenticationContext` as the key's authentication
  // context: once evaluated for a confirmation the key accepts, the key signs
  // without asking the person again (otherwise it asks, showing `prompt`).
  SecureEnclaveP256SigningKey p256SigningKey(
      ByteView dataRepresentation, VerificationPrompt prompt,
      std::shared_ptr<const LAAuthenticationContext> authenticationContext) const;

 private:
  std::shared_ptr<DeviceMasterKey> masterKey_;
  std::shared_ptr<UserVerifier> verifier_;
};

}  // namespace kavori
