#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "AppFoundation/Diagnostics.hpp"
#include "AppFoundation/SessionFencedStore.hpp"
#include "Passkeys/DevicePasskeyCredentials.hpp"
#include "Passkeys/PassReport.hpp"
#include "Passkeys/PasskeyCredentialSetWriter.hpp"
#include "Passkeys/PasskeyRegistration.hpp"
#include "Passkeys/SystemCredentialIdentityStore.hpp"
#include "device-lock/LocalAuthenticator.hpp"
#include "identity/PasskeyListing.hpp"
#include "identity/Person.hpp"
#include "identity/PersonClient.hpp"
#include "platform/Async.hpp"
#include "platform/Random.hpp"

namespace kavori {

// The app's passkey sync engine for one session at a time. A pass compares
// the person's Orbadges and the server's listing with what the computer
// holds (the registration plan) and has the writer carry the plan out; the
// set shows the running pass as observable progress, relists the rows with
// the system on request and clears everything through the cleanup.
//
// A session-fenced store: it starts closed, is opened when a session begins,
// closed when it ends (the running work is cancelled, pending work dropped)
// and cleared on sign-out. Its work runs one unit at a time: a pass, a
// refill, the cleanup, or the draining of refills asked for meanwhile, which
// cost one refill after the running unit, before any pass that waits.
//
// Lives on the core executor: call it there only. Units keep what they use
// alive, so the set may go while one ends.
class PasskeyCredentialSet final : public SessionFencedStore {
 public:
  using Writer = PasskeyCredentialSetWriter;

  // The writer is built from the same seven values; `core` is where the
  // units run, `random` names the writer's ceremony runs.
  PasskeyCredentialSet(PasskeyRegistration registration, DevicePasskeyCredentials credentials,
                       std::shared_ptr<PersonClient> personClient,
                       std::shared_ptr<SystemCredentialIdentityStore> systemCredentialStore,
                       std::shared_ptr<LocalAuthenticator> authenticator,
                       std::optional<std::string> environmentLabel,
                       std::shared_ptr<Diagnostics> diagnostics, Executor core,
                       std::shared_ptr<RandomSource> random);
  PasskeyCredentialSet(const PasskeyCredentialSet&) = delete;
  PasskeyCredentialSet& operator=(const PasskeyCredentialSet&) = delete;

  // The report of the pass that is carrying out its plan now; nothing at all
  // other times. Observable: a tracked read hears of every change.
  const std::optional<PassReport>& progress() const;
  // The Orbadges the running pass plans slots for; empty without progress.
  // Observable through `progress`.
  std::unordered_set<std::string> registering() const;

  // Runs one pass for the person and the listing under `session` (the
  // thumbprint the rows record; without one, the session held now). Waits
  // for the running work first. Nothing when the set is closed or closes
  // meanwhile, the calling task is cancelled, no session is held or its read
  // fails, the plan cannot be made (logged) or belongs to another session,
  // or the writer does not carry it out. A plan that changes nothing gives
  // an empty report.
  asio::awaitable<std::optional<PassReport>> runPass(Person person, PasskeyListing listing,
                                                     std::optional<std::string> session);

  // Lists the rows that can sign with the system now, and returns when that
  // is done; while other work runs, remembers to do it afterwards and
  // returns at once. Nothing while the set is closed. Never fails.
  asio::awaitable<void> refill();

  void open() override;
  // Cancels the running unit (it stays the running unit until it ends) and
  // forgets a pending refill; passes waiting for work yield nothing.
  void close() override;
  // Waits for all running work, then erases the keys, the rows and the
  // system list. Does not look at the fence: callers close the set first.
  asio::awaitable<void> clear() override;

  const Writer& writer() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kavori
