#pragma once

#include <memory>
#include <vector>

#include "Passkeys/SystemCredentialIdentityStore.hpp"
#include "platform/Async.hpp"
#include "platform/CredentialIdentityStore.hpp"
#include "platform/Log.hpp"

namespace kavori {

// The system credential identity list over the platform's store, which it
// asks on the worker pool. Every call replaces the whole list.
//
// While the provider is off nothing is written and nothing is checked: the
// count of entries is logged ("provider off; N rows not listed") and the call
// returns normally; the next replacement after the person turns the provider
// on lists the rows. Otherwise every credential id and user handle must be
// base64url, or SystemCredentialIdentityStoreError::malformedPayload is thrown
// and nothing is written; the platform's failure to replace is thrown as it
// is. May be called from any task; copies share the store.
class ASCredentialIdentityStoreAdapter final : public SystemCredentialIdentityStore {
 public:
  ASCredentialIdentityStoreAdapter(std::shared_ptr<CredentialIdentityStore> store,
                                   WorkerPool& workers);

  asio::awaitable<void> replaceCredentialIdentities(
      std::vector<SystemCredentialIdentity> identities) override;

 private:
  std::shared_ptr<CredentialIdentityStore> store_;
  WorkerPool* workers_;
  Logger logger_;
};

}  // namespace kavori
