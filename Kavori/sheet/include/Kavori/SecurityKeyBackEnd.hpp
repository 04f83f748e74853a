#pragma once

#include <functional>
#include <memory>

#include "Kavori/Fido2.hpp"
#include "Kavori/PasskeySheetBackEnd.hpp"
#include "Kavori/SecurityKeyPrompt.hpp"
#include "platform/Async.hpp"
#include "platform/Clock.hpp"

namespace kavori {

// The passkey sheet's assertions from a security key (any FIDO2 key libfido2
// reaches), with a dialog of our own that says what to do:
//
// - the client data is composed here (assertionClientDataJSON) and its hash
//   is what the key signs; the relying party is the request's; user
//   verification is required and no credential list is given;
// - while no key is connected the dialog asks for one, for at most
//   `keyWait` (the noKey failure), looking again every `keyPoll`;
// - the first key found is used. A key that verifies the person itself is
//   asked to; one with only a PIN has it asked in the dialog first; a wrong
//   PIN is asked again with the attempts left; a key whose own verification
//   is blocked falls back on its PIN;
// - Cancel in the dialog, or a cancel on the key, is the person's cancel
//   (ASAuthorizationError 1001): no assertion, no failure. A failure is shown
//   in the dialog until the person has read it, then thrown as
//   SecurityKeyError;
// - the calling task's cancellation asks the key to stop, closes the dialog
//   and ends in CancellationError.
class SecurityKeyBackEnd final : public PasskeySheetBackEnd {
 public:
  static constexpr TimeInterval keyWait = 60;
  static constexpr TimeInterval keyPoll = 1;

  // A new session of the library's calls for each sign-in.
  using MakeFido2 = std::function<std::shared_ptr<Fido2>()>;

  // The pool must outlive the back end; the key's calls block on it.
  SecurityKeyBackEnd(MakeFido2 makeFido2, std::shared_ptr<SecurityKeyPrompt> prompt,
                     WorkerPool& pool, std::shared_ptr<Clock> clock);

  asio::awaitable<PasskeySheetAssertion> assertion(PasskeyAssertionRequest request) override;

  // The authenticator data inside the CBOR byte string the library gives;
  // nothing when it is not exactly one such string.
  static std::optional<Bytes> unwrappedAuthenticatorData(const Bytes& cbor);

 private:
  MakeFido2 makeFido2_;
  std::shared_ptr<SecurityKeyPrompt> prompt_;
  WorkerPool& pool_;
  std::shared_ptr<Clock> clock_;
};

}  // namespace kavori
