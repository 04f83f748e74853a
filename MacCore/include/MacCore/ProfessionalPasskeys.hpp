#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/Diagnostics.hpp"
#include "MacCore/MacAttestation.hpp"
#include "MacCore/OrbadgeRow.hpp"
#include "MacCore/PasskeyPassOutcome.hpp"
#include "MacCore/PasskeyProgress.hpp"
#include "MacCore/SessionRead.hpp"
#include "Passkeys/AppAttestProvider.hpp"
#include "Passkeys/DeviceKeyStore.hpp"
#include "Passkeys/PasskeyCredentialSet.hpp"
#include "Passkeys/PasskeyIdentityStore.hpp"
#include "Passkeys/PasskeyRegistrationAPI.hpp"
#include "Passkeys/SystemCredentialIdentityStore.hpp"
#include "auth/SessionOwner.hpp"
#include "device-lock/LocalAuthenticator.hpp"
#include "device/DeviceIdStore.hpp"
#include "identity/Person.hpp"
#include "identity/PersonClient.hpp"
#include "platform/Async.hpp"
#include "platform/Observed.hpp"
#include "platform/Random.hpp"

namespace kavori {

// The Mac core's facade over the passkey credential set: Orbadge passkeys
// only (a pass never makes the personal passkey), minted with or without App
// Attest as the Mac's attestation says. It runs one pass for the current
// session, shows the progress of a running pass and the Orbadges whose
// passkeys are being made, and remembers who the signed-in person is for the
// menu.
//
// Lives on the core executor; `person` and `profile` are observable.
class ProfessionalPasskeys {
 public:
  // The signed-in person as the menu shows them.
  struct Name {
    std::string name;
    std::string initials;
    bool operator==(const Name&) const = default;
  };
  // The key thumbprint of the session whose pass last started, with that
  // person's name.
  struct Profile {
    std::string session;
    Name person;
    bool operator==(const Profile&) const = default;
  };

  // Reports at once that passkeys go unattested when the attestation says
  // so. `core` and `random` serve the credential set.
  ProfessionalPasskeys(
      std::shared_ptr<PasskeyRegistrationAPI> api, std::shared_ptr<PersonClient> people,
      std::shared_ptr<AppAttestProvider> appAttest, MacAttestation attestation,
      std::shared_ptr<DeviceKeyStore> keys, std::shared_ptr<PasskeyIdentityStore> rows,
      std::shared_ptr<SystemCredentialIdentityStore> systemList,
      std::shared_ptr<SessionOwner> sessions, std::shared_ptr<DeviceIdStore> deviceIds,
      std::shared_ptr<LocalAuthenticator> authenticator,
      std::optional<std::string> environmentLabel, std::shared_ptr<Diagnostics> diagnostics,
      Executor core, std::shared_ptr<RandomSource> random);
  ProfessionalPasskeys(const ProfessionalPasskeys&) = delete;
  ProfessionalPasskeys& operator=(const ProfessionalPasskeys&) = delete;

  PasskeyCredentialSet& credentialSet() { return credentialSet_; }

  // The person of the pass that is running; nothing when none runs.
  const std::optional<Person>& person() const { return person_.get(); }
  const std::optional<Profile>& profile() const { return profile_.get(); }
  // Raised by each reset; a pass that sees it change while it fetches does
  // not run.
  std::int64_t closes() const { return closes_; }

  // The running pass's progress in Orbadges; nothing while no pass runs.
  std::optional<PasskeyProgress> progress() const;
  // The rows shown while a pass makes passkeys: the person's Orbadges that
  // the pass plans slots for, in the person's order, ready once one of their
  // slots is registered.
  std::vector<OrbadgeRow> registering() const;

  // One pass for the current session. Never throws: anything that stops it
  // before the credential set runs it (no session, no device identifier, a
  // failed fetch, a session that changed or a reset during the fetch, a
  // cancelled task) gives notRun, and so does a pass that gives no report.
  asio::awaitable<PasskeyPassOutcome> pass();

  // The name of the person linked to `session` (the menu's read): only while
  // it is held, is the session of the recorded profile and has a name. A
  // tracked read hears of profile changes.
  std::optional<Name> linkedPerson(const SessionRead& session) const;

  // What the app session does at every session end that leaves none held:
  // forgets the profile, raises `closes` and closes the credential set (all
  // three without a suspension between them, so a pass cannot see a closed
  // set with an unchanged count), then clears the set and waits for that.
  asio::awaitable<void> reset();

 private:
  std::shared_ptr<PersonClient> people_;
  std::shared_ptr<DeviceIdStore> deviceIds_;
  std::shared_ptr<SessionOwner> sessions_;
  std::optional<std::string> environmentLabel_;
  PasskeyCredentialSet credentialSet_;
  Observed<std::optional<Person>> person_{std::nullopt};
  Observed<std::optional<Profile>> profile_{std::nullopt};
  std::int64_t closes_ = 0;
};

}  // namespace kavori
