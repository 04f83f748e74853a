#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/Diagnostics.hpp"
#include "Passkeys/DevicePasskeyCredentials.hpp"
#include "Passkeys/PasskeyRegistration.hpp"
#include "Passkeys/PasskeyRegistrationPlan.hpp"
#include "Passkeys/SlotOutcome.hpp"
#include "Passkeys/SystemCredentialIdentityStore.hpp"
#include "device-lock/LocalAuthenticator.hpp"
#include "identity/PasskeyListing.hpp"
#include "identity/Person.hpp"
#include "identity/PersonClient.hpp"
#include "platform/Async.hpp"
#include "platform/Log.hpp"
#include "platform/Random.hpp"

namespace kavori {

// The part of the passkey credential set that changes things
// (PasskeyCredentialSet::Writer). It carries out a registration plan, or
// lists the rows that can sign with the system again. Neither job fails
// towards its caller: failures are logged (category
// "PasskeyCredentialSet.Writer") and a carry-out that did not happen answers
// false.
//
// A plain value without state: every job reads the session, the rows and
// the listing afresh; copies share the ports. Its coroutines run on the
// executor they are awaited on (the core): the blocking work is inside the
// stores and clients it calls, and slot outcomes reach the handler there, one
// at a time, each before the writer goes on. Each slot it tries to register
// is reported as one run of the ceremony "passkey_registration".
class PasskeyCredentialSetWriter {
 public:
  // Called for each planned slot as its outcome becomes known.
  using SlotOutcomeHandler = std::function<void(const PasskeySlot&, const SlotOutcome&)>;

  // `core` and `random` serve the per-slot ceremony reports.
  PasskeyCredentialSetWriter(PasskeyRegistration registration, DevicePasskeyCredentials credentials,
                             std::shared_ptr<PersonClient> personClient,
                             std::shared_ptr<SystemCredentialIdentityStore> systemCredentialStore,
                             std::shared_ptr<LocalAuthenticator> authenticator,
                             std::optional<std::string> environmentLabel,
                             std::shared_ptr<Diagnostics> diagnostics, Executor core,
                             std::shared_ptr<RandomSource> random);

  // Lists the rows of the current session whose key exists with the system,
  // in place of what it listed; without a session (or with rows of another)
  // the list is emptied. Touches neither the server nor the rows.
  asio::awaitable<void> refill() const;

  // Carries out `plan`, made from `person` and `listing`:
  // - refuses a plan whose session is not the one held now (also when it
  //   changes before the rows are written): nothing is written, nothing
  //   logged;
  // - fetches the listing again when a slot to register already has a row
  //   (a registration may have reached the server without its answer
  //   reaching us) and reports the slots it lists as registered;
  // - registers the other slots in registration order when the computer has
  //   a device lock: preparations one at a time, submissions together; a
  //   failed slot is skipped, and after a refused App Attest key or a
  //   systemic failure no further slot is prepared;
  // - writes the rows (built from every listed and newly registered passkey,
  //   plus the old rows of this session that are neither replaced nor
  //   pruned) and the system list of those that can sign, together;
  // - deletes the keys of replaced credentials, only once both are written.
  //   Pruned credentials keep their keys until the cleanup.
  // True once the rows are written.
  asio::awaitable<bool> carryOut(PasskeyRegistrationPlan plan, Person person,
                                 PasskeyListing listing, SlotOutcomeHandler handler) const;

  // The order in which missing slots are registered: by the name of their
  // Orbadge's organization (the person's first Orbadge with that id; none
  // gives the empty name) as the current locale sorts names for people,
  // without regard to case and with numbers by value ("Org 9" before
  // "Org 10"); then by Orbadge id, then by relying party, both in plain text
  // order.
  static std::vector<PasskeySlot> inRegistrationOrder(std::vector<PasskeySlot> slots,
                                                      const Person& person);

  const PasskeyRegistration& registration() const { return registration_; }
  const DevicePasskeyCredentials& credentials() const { return credentials_; }
  const std::shared_ptr<PersonClient>& personClient() const { return personClient_; }
  const std::shared_ptr<SystemCredentialIdentityStore>& systemCredentialStore() const {
    return systemCredentialStore_;
  }
  const std::shared_ptr<LocalAuthenticator>& authenticator() const { return authenticator_; }
  const std::optional<std::string>& environmentLabel() const { return environmentLabel_; }
  const std::shared_ptr<Diagnostics>& diagnostics() const { return diagnostics_; }

 private:
  asio::awaitable<void> carryOutSteps(const PasskeyRegistrationPlan& plan, const Person& person,
                                      const PasskeyListing& listing,
                                      const SlotOutcomeHandler& handler) const;
  // Throws CancellationError unless `session` is the one held now.
  asio::awaitable<void> requireSession(const std::string& session) const;
  asio::awaitable<PasskeyListing> relist(const PasskeyListing& given) const;
  asio::awaitable<PasskeyListing::Passkeys> registerMissing(
      const std::vector<PasskeySlot>& slots, const std::string& deviceId,
      const SlotOutcomeHandler& handler) const;
  asio::awaitable<void> writeBoth(PasskeyRows rows,
                                  std::vector<SystemCredentialIdentity> identities) const;
  asio::awaitable<void> discardReplacedKeys(const std::vector<PasskeyRow>& oldRows,
                                            const std::vector<PasskeyRow>& written) const;
  void skip(const PasskeySlot& slot, const std::exception_ptr& error,
            const SlotOutcomeHandler& handler) const;

  PasskeyRegistration registration_;
  // Its operations only read the stores, but are not const.
  mutable DevicePasskeyCredentials credentials_;
  std::shared_ptr<PersonClient> personClient_;
  std::shared_ptr<SystemCredentialIdentityStore> systemCredentialStore_;
  std::shared_ptr<LocalAuthenticator> authenticator_;
  std::optional<std::string> environmentLabel_;
  std::shared_ptr<Diagnostics> diagnostics_;
  Executor core_;
  std::shared_ptr<RandomSource> random_;
  Logger logger_;
};

}  // namespace kavori
