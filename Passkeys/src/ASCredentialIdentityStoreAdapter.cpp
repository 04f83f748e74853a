#include "Passkeys/ASCredentialIdentityStoreAdapter.hpp"

#include <optional>
#include <string>
#include <utility>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/Log.hpp"
#include "Passkeys/SystemCredentialIdentityStoreError.hpp"

namespace kavori {

ASCredentialIdentityStoreAdapter::ASCredentialIdentityStoreAdapter(
    std::shared_ptr<CredentialIdentityStore> store, WorkerPool& workers)
    : store_(std::move(store)),
      workers_(&workers),
      logger_(Log::logger("ASCredentialIdentityStoreAdapter")) {}

asio::awaitable<void> ASCredentialIdentityStoreAdapter::replaceCredentialIdentities(
    std::vector<SystemCredentialIdentity> identities) {
  const std::shared_ptr<CredentialIdentityStore> store = store_;
  auto readState = [store] { return store->state(); };
  const CredentialIdentityStore::State state = co_await workers_->run(std::move(readState));
  if (!state.isEnabled) {
    logger_.notice("provider off; {} rows not listed", {pub(std::to_string(identities.size()))});
    co_return;
  }

  std::vector<PasskeyCredentialIdentity> entries;
  entries.reserve(identities.size());
  for (SystemCredentialIdentity& identity : identities) {
    std::optional<Bytes> credentialID = base64URLDecode(identity.credentialId);
    std::optional<Bytes> userHandle = base64URLDecode(identity.userHandle);
    // One bad entry and the list stays as it was: a partial list would hide
    // passkeys the person can still use.
    if (!credentialID || !userHandle) throw SystemCredentialIdentityStoreError::malformedPayload();
    entries.push_back(PasskeyCredentialIdentity{
        std::move(identity.rpId), std::move(identity.userName), std::move(*credentialID),
        std::move(*userHandle), std::move(identity.recordIdentifier)});
  }
  auto replace = [store, entries = std::move(entries)] {
    store->replaceCredentialIdentityEntries(entries);
  };
  co_await workers_->run(std::move(replace));
}

}  // namespace kavori
