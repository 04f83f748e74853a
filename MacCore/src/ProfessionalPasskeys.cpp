/*
 * Runs passes that register device-held passkeys for a person's orbadges, and tells how far a pass
 * has come. A pass reads the held session, the device id and then the person with the listing,
 * checks that nothing changed meanwhile, and hands the work to the credential set. While the set
 * works, person_ holds the running person for registering() to read; profile_ keeps the name
 * beside the session it was fetched for. A reset raises closes_, which a pass compares with the
 * value it saw at its start.
 */
#include "MacCore/ProfessionalPasskeys.hpp"

#include <exception>
#include <string_view>
#include <unordered_set>

#include "AppFoundation/DeviceFact.hpp"
#include "AppFoundation/OneAtATime.hpp"
#include "AppFoundation/TaskTeardown.hpp"
#include "Passkeys/DevicePasskeyCredentials.hpp"
#include "Passkeys/DevicePasskeyMinter.hpp"
#include "Passkeys/PasskeyIdentityProjection.hpp"
#include "Passkeys/PasskeyRegistration.hpp"
#include "Passkeys/PasskeyRegistrationError.hpp"
#include "Passkeys/PersonalPasskeyAPI.hpp"
#include "platform/Error.hpp"

namespace kavori {

namespace {

// A pass on the Mac never makes the person's own passkey: setup registers
// it, once, through a registration of its own.
class PersonalPasskeyNotMadeByAPass final : public Error {
 public:
  std::string typeName() const override { return "PersonalPasskeyNotMadeByAPass"; }
};

// Fills the place of the personal passkey API that the registration has to be given. Both requests
// throw, so a pass that reached for one would fail rather than create anything.
class NoPersonalPasskeyAPI final : public PersonalPasskeyAPI {
 public:
  asio::awaitable<std::string> requestPersonalPasskeyChallenge(std::string) override {
    throw PersonalPasskeyNotMadeByAPass();
    // Never reached, but it makes the function a coroutine, so the throw happens when the result
    // is awaited and not at the call.
    co_return std::string();
  }
  asio::awaitable<RegisteredPersonalPasskey> registerPersonalPasskey(
      RegisterPersonalPasskeyRequest) override {
    throw PersonalPasskeyNotMadeByAPass();
    co_return RegisteredPersonalPasskey{};
  }
};

// The session the device-held credentials fence by: the held key's
// thumbprint. A store that cannot be read says so as a read failure; a key
// without a thumbprint throws its own error.
asio::awaitable<std::optional<std::string>> heldSession(std::shared_ptr<SessionOwner> sessions) {
  std::optional<SessionKey> key;
  try {
    key = co_await sessions->currentSession();
  } catch (const std::exception& error) {
    // A teardown error passes through unchanged, so that a task being stopped is not taken for a
    // store that cannot be read.
    if (isTaskTeardown(error)) throw;
    throw SessionReadFailure();
  }
  if (!key) co_return std::nullopt;
  co_return key->thumbprint();
}

// The held key's thumbprint, or nothing when none is held or it cannot be
// told.
asio::awaitable<std::optional<std::string>> sessionNow(SessionOwner& sessions) {
  // Unlike in heldSession, a teardown error is swallowed here as well: pass() then sees no session
  // and answers notRun instead of throwing.
  try {
    const std::optional<SessionKey> key = co_await sessions.currentSession();
    if (key) co_return key->thumbprint();
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

// The server did not accept this device's attestation. The entry's field is
// not looked at; both texts compare exactly.
bool isUnverifiedDevice(const std::exception_ptr& error) {
  // An exception_ptr can only be examined by rethrowing it. It must not be null, since rethrowing
  // a null one is undefined.
  try {
    std::rethrow_exception(error);
  } catch (const PasskeyRegistrationError& refusal) {
    return refusal.kind() == PasskeyRegistrationErrorCase::refused &&
           refusal.type() == "AttestationValidationError" && refusal.code() == "UNVERIFIED_DEVICE";
  } catch (...) {
  }
  return false;
}

// Wires up the credential set. The minter and the credentials share one key store, so keys is
// copied into the minter first and moved only into the credentials; diagnostics is likewise copied
// until its last use.
PasskeyCredentialSet credentialSetFor(
    std::shared_ptr<PasskeyRegistrationAPI> api, std::shared_ptr<PersonClient> people,
    std::shared_ptr<AppAttestProvider> appAttest, MacAttestation attestation,
    std::shared_ptr<DeviceKeyStore> keys, std::shared_ptr<PasskeyIdentityStore> rows,
    std::shared_ptr<SystemCredentialIdentityStore> systemList,
    std::shared_ptr<SessionOwner> sessions, std::shared_ptr<LocalAuthenticator> authenticator,
    std::optional<std::string> environmentLabel, std::shared_ptr<Diagnostics> diagnostics,
    Executor core, std::shared_ptr<RandomSource> random) {
  // Without attestation the minter is built without the App Attest provider, which is then simply
  // dropped with the parameter.
  DevicePasskeyMinter minter = attestation.attests()
                                   ? DevicePasskeyMinter(keys, std::move(appAttest), random)
                                   : DevicePasskeyMinter::unattested(keys, random);
  // App Attest work of all the pass's registrations takes turns.
  PasskeyRegistration registration(std::move(api), std::make_shared<NoPersonalPasskeyAPI>(),
                                   std::move(minter), std::make_shared<OneAtATime>());
  // The callback owns the session owner and reads the session afresh on each call, so the
  // credentials follow a session that changes after construction.
  DevicePasskeyCredentials credentials = DevicePasskeyCredentials::onAMac(
      std::move(rows), std::move(keys), diagnostics,
      [sessions = std::move(sessions)] { return heldSession(sessions); });
  return PasskeyCredentialSet(std::move(registration), std::move(credentials), std::move(people),
                              std::move(systemList), std::move(authenticator),
                              std::move(environmentLabel), std::move(diagnostics), std::move(core),
                              std::move(random));
}

}  // namespace

// Members are initialised in their declared order, whatever the order here. people_, sessions_ and
// environmentLabel_ therefore have to be declared before credentialSet_, whose initialiser moves
// from the same parameters. diagnostics is passed as a copy because the body still uses it.
ProfessionalPasskeys::ProfessionalPasskeys(
    std::shared_ptr<PasskeyRegistrationAPI> api, std::shared_ptr<PersonClient> people,
    std::shared_ptr<AppAttestProvider> appAttest, MacAttestation attestation,
    std::shared_ptr<DeviceKeyStore> keys, std::shared_ptr<PasskeyIdentityStore> rows,
    std::shared_ptr<SystemCredentialIdentityStore> systemList,
    std::shared_ptr<SessionOwner> sessions, std::shared_ptr<DeviceIdStore> deviceIds,
    std::shared_ptr<LocalAuthenticator> authenticator, std::optional<std::string> environmentLabel,
    std::shared_ptr<Diagnostics> diagnostics, Executor core, std::shared_ptr<RandomSource> random)
    : people_(people),
      deviceIds_(std::move(deviceIds)),
      sessions_(sessions),
      environmentLabel_(environmentLabel),
      credentialSet_(credentialSetFor(
          std::move(api), std::move(people), std::move(appAttest), attestation, std::move(keys),
          std::move(rows), std::move(systemList), std::move(sessions), std::move(authenticator),
          std::move(environmentLabel), diagnostics, std::move(core), std::move(random))) {
  if (const std::optional<UnattestedReason> reason = attestation.reason()) {
    diagnostics->report(DeviceFact::passkeysUnattested(*reason));
  }
}

// The total counts distinct orbadges, not slots: three planned slots for two orbadges give a total
// of 2. There is no progress until the set has a report.
std::optional<PasskeyProgress> ProfessionalPasskeys::progress() const {
  const std::optional<PassReport>& report = credentialSet_.progress();
  if (!report) return std::nullopt;
  std::unordered_set<std::string> orbadges;
  for (const PasskeySlot& slot : report->planned) orbadges.insert(slot.orbadgeId());
  return PasskeyProgress{static_cast<std::int64_t>(report->ready().size()),
                         static_cast<std::int64_t>(orbadges.size())};
}

// Rows keep the order of the person's orbadges, and there are none unless a pass has set person_.
// One registered slot is enough to mark an orbadge ready, even while other slots of it are
// outstanding.
std::vector<OrbadgeRow> ProfessionalPasskeys::registering() const {
  const std::unordered_set<std::string> planned = credentialSet_.registering();
  std::unordered_set<std::string> withARegisteredSlot;
  if (const std::optional<PassReport>& report = credentialSet_.progress()) {
    for (const PasskeySlot& slot : report->registered) withARegisteredSlot.insert(slot.orbadgeId());
  }
  std::vector<OrbadgeRow> rows;
  const std::optional<Person>& running = person_.get();
  if (!running) return rows;
  for (const Orbadge& orbadge : running->orbadges()) {
    if (!planned.count(orbadge.id())) continue;
    rows.push_back(OrbadgeRow{
        orbadge.id(), PasskeyIdentityProjection::organizationName(orbadge, environmentLabel_),
        OrbadgeRow::detailOf(orbadge.jobTitle(), orbadge.email()),
        withARegisteredSlot.count(orbadge.id()) ? OrbadgeRow::Passkey::ready
                                                : OrbadgeRow::Passkey::registering});
  }
  return rows;
}

// GCC 12 pairs the coroutine frame's sized delete with the global new that
// asio's frame allocator calls inside it (GCC bug 109224): a false positive.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<PasskeyPassOutcome> ProfessionalPasskeys::pass() {
  // Taken before the first suspension, so that a reset during any later await shows up as a
  // difference.
  const std::int64_t closesAtStart = closes_;

  const std::optional<std::string> session = co_await sessionNow(*sessions_);
  if (!session) co_return PasskeyPassOutcome::notRun;

  std::optional<std::string> deviceId;
  try {
    deviceId = co_await deviceIds_->deviceId();
  } catch (const std::exception&) {
  }
  if (!deviceId) co_return PasskeyPassOutcome::notRun;

  std::optional<PersonAndListing> fetched;
  try {
    fetched = co_await people_->personAndListing(*deviceId);
  } catch (const std::exception&) {
  }
  if (!fetched) co_return PasskeyPassOutcome::notRun;

  // Other work ran while the answer was on its way: the session may have
  // changed, or the passkeys been reset.
  const std::optional<std::string> sessionAfter = co_await sessionNow(*sessions_);
  // A session that has gone or can no longer be read compares unequal too, so it also stops the
  // pass.
  if (sessionAfter != session) co_return PasskeyPassOutcome::notRun;
  const bool cancelled = co_await isCancelled();
  // closes_ is compared after the last await before state is written. Checked any earlier, a reset
  // in between would go unseen and the profile it cleared would be set again.
  if (cancelled || closes_ != closesAtStart) co_return PasskeyPassOutcome::notRun;

  Person& person = fetched->person;
  // The name and a copy of the person are stored first, because runPass moves the person out of
  // fetched.
  profile_.set(Profile{*session, Name{person.fullName(), person.initials()}});
  person_.set(person);

  std::optional<PassReport> report;
  try {
    report =
        co_await credentialSet_.runPass(std::move(person), std::move(fetched->listing), *session);
    // Refills only after a pass that gave a report. If the refill throws, the report is dropped
    // below and the outcome is notRun.
    if (report) co_await credentialSet_.refill();
  } catch (const std::exception&) {
    // The set yields nothing for whatever stops a pass; should anything
    // escape it all the same, the pass did not run.
    report.reset();
  }
  // Reached after success and failure alike, since the exceptions are caught above. Left set,
  // registering() could go on listing rows for a pass that has ended.
  person_.set(std::nullopt);
  if (!report) co_return PasskeyPassOutcome::notRun;
  // A single slot skipped for this reason decides the outcome, even when other slots were
  // registered.
  for (const auto& skipped : report->skipped) {
    if (isUnverifiedDevice(skipped.second)) co_return PasskeyPassOutcome::securityLowered;
  }
  co_return PasskeyPassOutcome::finished;
}
#pragma GCC diagnostic pop

// Gives the recorded name only while the held session is the one it was fetched under, so after a
// change of session the former person's name is not shown. An empty name counts as none.
std::optional<ProfessionalPasskeys::Name> ProfessionalPasskeys::linkedPerson(
    const SessionRead& session) const {
  const std::optional<Profile>& recorded = profile_.get();
  if (!recorded || !session.isHeld() || session.thumbprint() != recorded->session ||
      recorded->person.name.empty()) {
    return std::nullopt;
  }
  return recorded->person;
}

// The profile is cleared and closes_ raised before the first suspension, so a pass that resumes
// while clear() is waiting already finds the new count and stops before writing state.
asio::awaitable<void> ProfessionalPasskeys::reset() {
  profile_.set(std::nullopt);
  ++closes_;
  credentialSet_.close();
  co_await credentialSet_.clear();
}

}  // namespace kavori
