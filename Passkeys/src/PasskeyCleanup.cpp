#include "Passkeys/PasskeyCleanup.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "AppFoundation/FailureCase.hpp"
#include "AppFoundation/Log.hpp"
#include "platform/Error.hpp"

namespace kavori {

PasskeyCleanup::PasskeyCleanup(std::shared_ptr<DeviceKeyStore> keyStore,
                               std::shared_ptr<PasskeyIdentityStore> identityStore,
                               std::shared_ptr<SystemCredentialIdentityStore> systemCredentialStore,
                               std::shared_ptr<Diagnostics> diagnostics)
    : keyStore_(std::move(keyStore)),
      identityStore_(std::move(identityStore)),
      systemCredentialStore_(std::move(systemCredentialStore)),
      diagnostics_(std::move(diagnostics)),
      logger_(Log::logger("PasskeyCleanup")) {}

asio::awaitable<void> PasskeyCleanup::clear() const {
  std::exception_ptr keysFailure;
  try {
    co_await keyStore_->deleteEveryKey();
  } catch (...) {
    keysFailure = std::current_exception();
  }
  if (keysFailure) {
    logger_.error("deleting the passkey keys failed: {}", {pub(errorTypeName(keysFailure))});
    diagnostics_->report(DeviceFact::passkeyKeysKept(FailureCase(keysFailure)));
  }

  std::exception_ptr rowsFailure;
  try {
    // The empty value removes the stored rows instead of writing an empty record.
    PasskeyRows none = PasskeyRows::empty();
    co_await identityStore_->replaceAll(std::move(none));
  } catch (...) {
    rowsFailure = std::current_exception();
  }
  if (rowsFailure) {
    logger_.error("clearing the credential store failed: {}", {pub(errorTypeName(rowsFailure))});
  }

  try {
    std::vector<SystemCredentialIdentity> none;
    co_await systemCredentialStore_->replaceCredentialIdentities(std::move(none));
  } catch (...) {
    // The system list only mirrors the rows, which are gone: nothing to add.
  }
}

}  // namespace kavori
