#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/Diagnostics.hpp"
#include "MacCore/MenuBarApp.hpp"
#include "MacCore/PasskeyAssertionAnswer.hpp"
#include "MacCore/PasskeyAssertionRequest.hpp"
#include "MacCore/ProviderIdentity.hpp"
#include "MacCore/ProviderIdentityPicker.hpp"
#include "MacCore/ProviderRenewal.hpp"
#include "MacCore/ProviderStartNote.hpp"
#include "MacCore/RejectedSessionNote.hpp"
#include "MacCore/StoredSession.hpp"
#include "Passkeys/DeviceKeyStore.hpp"
#include "Passkeys/DevicePasskeyCredentials.hpp"
#include "Passkeys/LocalPasskeyAssertion.hpp"
#include "Passkeys/PasskeyIdentityStore.hpp"
#include "Passkeys/PasskeyRow.hpp"
#include "Passkeys/SigningCredential.hpp"
#include "device-lock/LocalAuthenticator.hpp"
#include "platform/Async.hpp"
#include "platform/Date.hpp"
#include "platform/Random.hpp"

namespace kavori {

// Answers one passkey assertion request of the platform: a usable session
// and a device lock first, then the device passkey the request names or
// allows (the person chooses when several Orbadges fit), signed after the
// person confirms the key use. Each call is one run of the ceremony
// "passkey_assertion". After handing the answer over it flushes diagnostics,
// tells the app, and after a signature only renews the stored session when
// that is due.
//
// A value without state of its own: every call reads the stored session, the
// note, the rows and the keys afresh. Used on the core executor; it must
// outlive the calls it makes.
class PasskeyProvider {
 public:
  // Delivers what diagnostics have queued.
  using Send = std::function<asio::awaitable<void>()>;
  // Receives the answer, on the core executor.
  using Give = std::function<void(const PasskeyAssertionAnswer&)>;

  // `core` is where the ceremony's steps run; `random` names its runs.
  // `startNote` and `now` serve the renewal only.
  PasskeyProvider(std::shared_ptr<StoredSession> session,
                  std::shared_ptr<PasskeyIdentityStore> rows, std::shared_ptr<DeviceKeyStore> keys,
                  std::shared_ptr<LocalAuthenticator> authenticator,
                  std::shared_ptr<MenuBarApp> app, RejectedSessionNote rejectedSession,
                  ProviderStartNote startNote, std::shared_ptr<Diagnostics> diagnostics, Send send,
                  std::function<Date()> now, Executor core, std::shared_ptr<RandomSource> random);

  // Works out the answer to `request`, hands it to `give` (exactly once, and
  // before anything below), then: `send`, the app told that a request was
  // answered, the renewal after a signed answer only, `send` again. Without
  // a picker a request that several Orbadges fit is answered cancelled.
  // Never fails; cancelling the calling task cancels the answer, and the
  // steps after the hand-over still run.
  asio::awaitable<void> answer(PasskeyAssertionRequest request,
                               std::shared_ptr<ProviderIdentityPicker> picker, Give give);

  // The thumbprint of the usable session: the stored one, unless the
  // rejected-session note names it. Throws what reading the stored session
  // throws.
  asio::awaitable<std::optional<std::string>> currentSession() const;

  // The identities offered for `rows`, in their order: the e-mail address
  // only where another row has the same organization and job title.
  static std::vector<ProviderIdentity> identitiesFor(const std::vector<PasskeyRow>& rows);

 private:
  asio::awaitable<PasskeyAssertionAnswer> workOut(
      const PasskeyAssertionRequest& request,
      const std::shared_ptr<ProviderIdentityPicker>& picker);
  asio::awaitable<std::optional<SigningCredential>> resolve(
      const PasskeyAssertionRequest& request,
      const std::shared_ptr<ProviderIdentityPicker>& picker);
  asio::awaitable<std::optional<SigningCredential>> resolveAnyOf(
      const PasskeyAssertionRequest& request, const PasskeyAssertionRequest::AnyOf& anyOf,
      const std::shared_ptr<ProviderIdentityPicker>& picker);
  asio::awaitable<std::optional<SigningCredential>> resolvePicked(
      const PasskeyAssertionRequest& request, const PasskeyAssertionRequest::Picked& picked);
  asio::awaitable<void> recheck(const std::string& before, const SigningCredential& credential,
                                const PasskeyAssertionRequest& request);
  asio::awaitable<void> flush() const;

  std::shared_ptr<StoredSession> session_;
  DevicePasskeyCredentials credentials_;
  LocalPasskeyAssertion assertions_;
  std::shared_ptr<LocalAuthenticator> authenticator_;
  std::shared_ptr<MenuBarApp> app_;
  RejectedSessionNote rejectedSession_;
  ProviderRenewal renewal_;
  std::shared_ptr<Diagnostics> diagnostics_;
  Send send_;
  Executor core_;
  std::shared_ptr<RandomSource> random_;
};

}  // namespace kavori
