/*
 * Builds the passkey state of one computer for tests, with doubles standing in for the server, the
 * key store, the rows, the system list and the device lock. The free functions make small values
 * whose ids all derive from an orbadge id, so a test can predict them. SyncRig owns the doubles
 * and hands them to one registration and one credentials object, which writer() and
 * credentialSet() then pass on, so whatever either builds works on the same rows, keys and server.
 * Coroutines run on the rig's own io_context: run() drives one to its result, while start() only
 * spawns it.
 */
#pragma once

#include <asio/io_context.hpp>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/OneAtATime.hpp"
#include "CredentialsFixture.hpp"
#include "Passkeys/DevicePasskeyCredentials.hpp"
#include "Passkeys/DevicePasskeyMinter.hpp"
#include "Passkeys/PasskeyCredentialSet.hpp"
#include "Passkeys/PasskeyCredentialSetWriter.hpp"
#include "Passkeys/PasskeyIdentityStore.hpp"
#include "Passkeys/PasskeyRegistration.hpp"
#include "device-lock/LocalAuthenticator.hpp"
#include "identity/Person.hpp"
#include "platform/P256.hpp"
#include "platform/Random.hpp"
#include "testing/Async.hpp"
#include "testing/FixedDeviceLock.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/InMemoryDeviceKeyStore.hpp"
#include "testing/ManualClock.hpp"
#include "testing/RecordingDiagnostics.hpp"
#include "testing/RecordingSystemCredentialIdentityStore.hpp"
#include "testing/ScriptedAppAttestProvider.hpp"
#include "testing/ScriptedPasskeyRegistrationAPI.hpp"
#include "testing/ScriptedPersonClient.hpp"
#include "testing/ScriptedPersonalPasskeyAPI.hpp"

namespace kavori::testing {

inline constexpr const char* deviceA = "device-A";

inline PasskeySlot slot(std::string orbadgeId, std::string rpId) {
  return PasskeySlot(std::move(orbadgeId), std::move(rpId));
}

// An Orbadge "A" of the organization `organization` (default "Org A").
inline Orbadge orbadge(const std::string& id, std::optional<std::string> organization = {},
                       std::string jobTitle = "Engineer") {
  return Orbadge(id,
                 Organization("org-" + id, organization.value_or("Org " + id), "#0A84FF",
                              std::nullopt, std::nullopt),
                 id + "@example.com", std::move(jobTitle));
}

inline Person personWith(std::vector<Orbadge> orbadges) {
  return Person("person-1", "Ada", "Lovelace", "Ada Lovelace", std::nullopt, std::move(orbadges),
                {});
}

// The slot ("A", "one.example") gives passkey id "pk-A-one.example" and user handle "user-A". Two
// slots of one orbadge therefore share a user handle but not a passkey id.
inline Passkey passkeyOf(const PasskeySlot& s, std::string credentialId) {
  return Passkey("pk-" + s.orbadgeId() + "-" + s.rpId(), std::move(credentialId), s.rpId(),
                 "user-" + s.orbadgeId());
}

// The slots of rows with their credential ids, in row order.
inline std::vector<std::pair<std::string, std::string>> slotsOf(
    const std::vector<PasskeyRow>& rows) {
  // The orbadge id and the rpId are joined by a space, so a row reads as {"A one.example",
  // credentialId}. Order and duplicates are kept, which lets a test compare the whole list at
  // once.
  std::vector<std::pair<std::string, std::string>> out;
  for (const PasskeyRow& row : rows)
    out.emplace_back(row.orbadgeId + " " + row.rpId, row.credentialId);
  return out;
}

// A computer's passkey state over doubles: rows and keys in memory, the
// session as scripted (sessionS held), a scripted server, App Attest and
// person client, a system list in memory and a device lock. Every double
// writes one journal.
struct SyncRig {
  SyncRig() {
    session.hold(sessionS);
    // The doubles get a pointer to the rig's own vector, so entries from different doubles keep
    // their order relative to one another. The pointer is borrowed: a double kept alive by a test
    // must not be used after the rig is gone.
    keys->journal = &journal;
    server->journal = &journal;
    rows->journal = &journal;
    systemList->journal = &journal;
  }
  // A copied rig would share the doubles, whose journal pointers would still lead to the first
  // rig's vector. Declaring these deleted also rules out moving the rig.
  SyncRig(const SyncRig&) = delete;
  SyncRig& operator=(const SyncRig&) = delete;

  // A credential id whose key the computer holds.
  std::string heldCredential(std::uint8_t fill) {
    const std::string id = credentialOf(fill);
    // Asking again for an id that is already held replaces its key with a newly generated one.
    keys->keys.insert_or_assign(id, P256PrivateKey::generate());
    return id;
  }

  PasskeyCredentialSet::Writer writer() {
    return PasskeyCredentialSet::Writer(registration, credentials, people, systemList,
                                        authenticator, environmentLabel, diagnostics,
                                        io.get_executor(), random);
  }
  std::unique_ptr<PasskeyCredentialSet> credentialSet() {
    return std::make_unique<PasskeyCredentialSet>(registration, credentials, people, systemList,
                                                  authenticator, environmentLabel, diagnostics,
                                                  io.get_executor(), random);
  }

  template <class T>
  T run(asio::awaitable<T> awaitable) {
    return runAsync(io, std::move(awaitable));
  }
  // The body is a callable that returns the coroutine. It makes no progress until io runs, so a
  // test can start several and then let them interleave.
  template <class T, class Body>
  Task<T> start(Body body) {
    return Task<T>::spawn(io.get_executor(), std::move(body));
  }

  // Declared first because clock is built from it, and therefore destroyed after everything below
  // that may refer to it.
  asio::io_context io;
  ManualClock clock{io};
  std::vector<std::string> journal;
  std::shared_ptr<InMemoryPasskeyRows> rows = std::make_shared<InMemoryPasskeyRows>();
  std::shared_ptr<InMemoryDeviceKeyStore> keys = std::make_shared<InMemoryDeviceKeyStore>();
  SessionScript session;
  std::shared_ptr<ScriptedPersonClient> people = std::make_shared<ScriptedPersonClient>();
  std::shared_ptr<ScriptedPasskeyRegistrationAPI> server =
      std::make_shared<ScriptedPasskeyRegistrationAPI>();
  std::shared_ptr<ScriptedPersonalPasskeyAPI> personalServer =
      std::make_shared<ScriptedPersonalPasskeyAPI>();
  std::shared_ptr<ScriptedAppAttestProvider> appAttest =
      std::make_shared<ScriptedAppAttestProvider>();
  std::shared_ptr<RecordingSystemCredentialIdentityStore> systemList =
      std::make_shared<RecordingSystemCredentialIdentityStore>();
  std::shared_ptr<FixedDeviceLock> authenticator = std::make_shared<FixedDeviceLock>();
  std::shared_ptr<RecordingDiagnostics> diagnostics = std::make_shared<RecordingDiagnostics>();
  // Kept apart from diagnostics: credentials reports here, while the writer and the credential set
  // report there, so a test can tell the two sources apart.
  std::shared_ptr<RecordingDiagnostics> keptKeys = std::make_shared<RecordingDiagnostics>();
  std::shared_ptr<RandomSource> random = std::make_shared<SystemRandom>();
  std::optional<std::string> environmentLabel;
  // This member and credentials must stay below the doubles. Members are initialized in
  // declaration order, so moved higher they would receive pointers that are not yet constructed.
  PasskeyRegistration registration{server, personalServer,
                                   DevicePasskeyMinter(keys, appAttest, random),
                                   std::make_shared<OneAtATime>()};
  // session.function() is taken here, before the constructor's body holds sessionS in the script.
  DevicePasskeyCredentials credentials{rows, keys, session.function(), keptKeys};
};

}  // namespace kavori::testing
