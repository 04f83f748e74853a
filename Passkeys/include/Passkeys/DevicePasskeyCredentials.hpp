#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppFoundation/Diagnostics.hpp"
#include "Passkeys/DeviceKeyStore.hpp"
#include "Passkeys/ListedCredential.hpp"
#include "Passkeys/PasskeyIdentityStore.hpp"
#include "Passkeys/PasskeyRegistrationPlan.hpp"
#include "Passkeys/PasskeyRow.hpp"
#include "Passkeys/SystemCredentialIdentity.hpp"
#include "identity/PasskeyListing.hpp"
#include "platform/Bytes.hpp"
#include "platform/Log.hpp"

namespace kavori {

// The one place that decides which device passkeys may be used now: the rows
// the app wrote to the app group and the keys held by credential id, both
// fenced by the current session. Rows count only while the session that wrote
// them is the one held; a signature is handed out only when the session is
// the same before and after the key was used.
//
// A value without state of its own: every operation reads the stores and the
// session afresh, and copies share the same stores. May be used from any
// task. Failures of the stores and of the session function pass on unchanged
// unless an operation says otherwise.
class DevicePasskeyCredentials {
 public:
  // The identifier of the session held now (its key's thumbprint), or nothing
  // when none is held. May suspend and throw.
  using CurrentSession = std::function<asio::awaitable<std::optional<std::string>>()>;

  DevicePasskeyCredentials(std::shared_ptr<PasskeyIdentityStore> identityStore,
                           std::shared_ptr<DeviceKeyStore> keyStore, CurrentSession currentSession,
                           std::shared_ptr<Diagnostics> keptKeys);

  // How the Mac core builds every instance.
  static DevicePasskeyCredentials onAMac(std::shared_ptr<PasskeyIdentityStore> rows,
                                         std::shared_ptr<DeviceKeyStore> keys,
                                         std::shared_ptr<Diagnostics> keptKeys,
                                         CurrentSession currentSession);

  const std::shared_ptr<PasskeyIdentityStore>& identityStore() const { return identityStore_; }
  const std::shared_ptr<DeviceKeyStore>& keyStore() const { return keyStore_; }
  const CurrentSession& currentSession() const { return currentSession_; }
  // Where the cleanup reports the keys it had to keep; never reported to here.
  const std::shared_ptr<Diagnostics>& keptKeys() const { return keptKeys_; }

  // The rows that may answer a request for `rpId` (exact text), in stored
  // order, never empty: those of the current session for the relying party,
  // then those the allow list names (raw credential ids; empty allows every
  // row; a row whose id is no base64url is dropped by a non-empty list), then
  // those whose key is held. Throws NoMatchingPasskeyCredential:
  // noneForRelyingParty (also without a session), noneAllowed, noneSignable.
  asio::awaitable<std::vector<PasskeyRow>> matching(std::string_view rpId,
                                                    const std::vector<Bytes>& allowedCredentialIds);

  // The row a picked credential identity names: the first row of the current
  // session with that Orbadge id and relying party. No key is looked up.
  asio::awaitable<std::optional<ListedCredential>> listed(
      const std::optional<std::string>& recordIdentifier, std::string_view rpId);

  // The signature of `data` by the credential's key, made through the key's
  // signer (which has the person confirm), under the session fence: the
  // credential must belong to the session held before signing, and the
  // session must be the same after; otherwise
  // DeviceKeySignerResolverError::noKeyForCredential and the signature, if
  // made, is dropped. A session that cannot be read counts as none (logged).
  // The person confirms for `relyingParty`, the site the data signs them in
  // to, which the confirmation names. `data` must stay valid until the
  // operation has been awaited.
  asio::awaitable<Bytes> sign(ByteView data, std::string_view credentialId,
                              std::string_view relyingParty);

  // The rows whose key the key store holds, in the given order. A row
  // without a key is logged and dropped; so is one whose key cannot be
  // checked, unless the check was torn down with its task (passed on).
  // Cancellation is checked before each row.
  asio::awaitable<std::vector<PasskeyRow>> signable(std::vector<PasskeyRow> among);

  // The rows that count under the current session; none without a session
  // (the rows are then not read).
  asio::awaitable<std::vector<PasskeyRow>> currentRows();

  // The listing as this computer can use it: a listed passkey counts only
  // while the key store holds its key. One whose key is gone (a sign-out
  // deletes every key, and the server may keep the device, with its
  // passkeys, for the same install id) counts as missing, so that its slot
  // is registered again (the server replaces the old passkey) and it is
  // never adopted into rows that could not sign. The plan and the writer
  // both see the listing through this. A key that cannot be checked passes
  // its failure on: re-registering over a passkey that may still work is
  // worse than a pass that waits for the next one. Cancellation is checked
  // before each key.
  asio::awaitable<PasskeyListing> usable(PasskeyListing listing);

  // The plan of a passkey pass for the person's Orbadge ids (in their order)
  // and the server's listing for this computer (none: nothing is registered
  // or adopted), seen through usable(). Held are the rows of the current
  // session that the listing lists with the same credential id (every such
  // row without a listing) and whose key exists; none without a session.
  // Reads the rows and the session once each; their failures, a key that
  // cannot be checked and a cancellation pass on.
  asio::awaitable<PasskeyRegistrationPlan> registrationPlan(std::vector<std::string> listed,
                                                            std::optional<PasskeyListing> listing);

  // One system list entry per row, in order, for rows whose key exists: the
  // row's relying party, credential id and user handle, its Orbadge id as
  // the record identifier, and as the name shown the organization, followed
  // by ", " and the job title when the row has one that is not empty.
  std::vector<SystemCredentialIdentity> systemIdentities(const std::vector<PasskeyRow>& rows) const;

 private:
  asio::awaitable<std::optional<std::string>> sessionAtSigning();
  // Whether the rows count under `session` and one of them has the credential.
  static bool isKnown(const PasskeyRows& rows, std::string_view credentialId,
                      const std::string& session);

  std::shared_ptr<PasskeyIdentityStore> identityStore_;
  std::shared_ptr<DeviceKeyStore> keyStore_;
  CurrentSession currentSession_;
  std::shared_ptr<Diagnostics> keptKeys_;
  Logger logger_;
};

}  // namespace kavori
