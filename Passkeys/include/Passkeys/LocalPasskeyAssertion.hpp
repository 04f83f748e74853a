#pragma once

#include <asio/awaitable.hpp>

#include <string>

#include "Passkeys/DevicePasskeyCredentials.hpp"
#include "Passkeys/PasskeyAssertionClient.hpp"

namespace kavori {

// One WebAuthn assertion made on this computer: the authenticator data for
// the credential's relying party, checked, then signed together with the
// client data hash by the device-held credentials under the session fence
// (the person confirms inside the signing). Keeps nothing between calls; may
// be called from any task.
class LocalPasskeyAssertion final : public PasskeyAssertionClient {
 public:
  explicit LocalPasskeyAssertion(DevicePasskeyCredentials credentials)
      : credentials_(std::move(credentials)) {}

  const DevicePasskeyCredentials& credentials() const { return credentials_; }

  // 1. The client data hash, the credential id and the user handle are
  //    decoded from base64url: transport("clientDataHash is not valid
  //    base64url") or transport("credential is not valid base64url").
  // 2. The authenticator data and the bytes to sign are built and checked;
  //    the byte formats' errors pass on unchanged (a hash that is not 32
  //    bytes long among them).
  // 3. The credentials sign. A DeviceKeySignerResolverError becomes
  //    passkeyNotFound; a local authentication cancelled by the person, the
  //    system or the app (-2, -4, -9) becomes userCanceled; every other failure
  //    passes on unchanged.
  // Nothing is signed, and nobody asked, when 1 or 2 fails.
  asio::awaitable<PasskeyAssertion> assertion(SigningCredential credential,
                                              std::string clientDataHash) override;

 private:
  DevicePasskeyCredentials credentials_;
};

}  // namespace kavori
