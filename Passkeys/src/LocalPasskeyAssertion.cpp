#include "Passkeys/LocalPasskeyAssertion.hpp"

#include <exception>
#include <optional>

#include "AppFoundation/Base64URL.hpp"
#include "Passkeys/DeviceKeySignerResolverError.hpp"
#include "Passkeys/PasskeyAssertionError.hpp"
#include "passkey-crypto/AssertionAuthenticatorData.hpp"
#include "platform/Error.hpp"
#include "platform/LocalAuthentication.hpp"

namespace kavori {
namespace {

// Cancelled by the person, by the system or by the app; a failed
// authentication (-1) and every other code are no cancellation.
bool isCancelledAuthentication(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Error& error) {
    const std::optional<ErrorObject> object = error.errorObject();
    if (!object || object->domain != LAError::domain) return false;
    return object->code == LAError::userCancel || object->code == LAError::systemCancel ||
           object->code == LAError::appCancel;
  } catch (...) {
  }
  return false;
}

bool isResolverRefusal(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const DeviceKeySignerResolverError&) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace

asio::awaitable<PasskeyAssertion> LocalPasskeyAssertion::assertion(SigningCredential credential,
                                                                   std::string clientDataHash) {
  std::optional<Bytes> hash = base64URLDecode(clientDataHash);
  if (!hash) throw PasskeyAssertionError::transport("clientDataHash is not valid base64url");
  std::optional<Bytes> credentialId = base64URLDecode(credential.credentialId);
  if (!credentialId) throw PasskeyAssertionError::transport("credential is not valid base64url");
  std::optional<Bytes> userHandle = base64URLDecode(credential.userHandle);
  if (!userHandle) throw PasskeyAssertionError::transport("credential is not valid base64url");

  AssertionAuthenticatorData::Signable signable =
      AssertionAuthenticatorData::dataToSign(credential.rpId, *hash);
  AssertionAuthenticatorData::validate(signable.authenticatorData);

  std::exception_ptr failure;
  Bytes signature;
  try {
    // The person confirms for the relying party whose hash is signed.
    signature = co_await credentials_.sign(signable.dataToSign, credential.credentialId,
                                           credential.rpId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (isResolverRefusal(failure)) throw PasskeyAssertionError::passkeyNotFound();
    if (isCancelledAuthentication(failure)) throw PasskeyAssertionError::userCanceled();
    std::rethrow_exception(failure);
  }
  co_return PasskeyAssertion{
      .credentialId = std::move(*credentialId),
      .userHandle = std::move(*userHandle),
      .rpId = std::move(credential.rpId),
      .clientDataHash = std::move(*hash),
      .authenticatorData = std::move(signable.authenticatorData),
      .signature = std::move(signature),
  };
}

}  // namespace kavori
