#include "Passkeys/PasskeyCredentialSetWriter.hpp"

#include <algorithm>
#include <exception>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "AppFoundation/CeremonyReport.hpp"
#include "AppFoundation/FailureCase.hpp"
#include "AppFoundation/Log.hpp"
#include "AppFoundation/TaskTeardown.hpp"
#include "Passkeys/PasskeyCredentialSetError.hpp"
#include "Passkeys/PasskeyIdentityProjection.hpp"
#include "platform/DCError.hpp"
#include "platform/Error.hpp"
#include "platform/LocalizedCollator.hpp"
#include "platform/TaskGroup.hpp"

namespace kavori {
namespace {

PasskeySlot slotOf(const PasskeyRow& row) {
  return PasskeySlot(row.orbadgeId, row.rpId);
}

// After App Attest refused its key (a retry with a fresh key is already
// behind it) or a failure of the whole network or server, every further slot
// would fail the same way.
bool stopsPreparing(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DCError& refusal) {
    return refusal.code() == DCError::invalidInput || refusal.code() == DCError::invalidKey;
  } catch (const SystemicFailure& failure) {
    return failure.isSystemicFailure();
  } catch (...) {
  }
  return false;
}

}  // namespace

PasskeyCredentialSetWriter::PasskeyCredentialSetWriter(
    PasskeyRegistration registration, DevicePasskeyCredentials credentials,
    std::shared_ptr<PersonClient> personClient,
    std::shared_ptr<SystemCredentialIdentityStore> systemCredentialStore,
    std::shared_ptr<LocalAuthenticator> authenticator, std::optional<std::string> environmentLabel,
    std::shared_ptr<Diagnostics> diagnostics, Executor core, std::shared_ptr<RandomSource> random)
    : registration_(std::move(registration)),
      credentials_(std::move(credentials)),
      personClient_(std::move(personClient)),
      systemCredentialStore_(std::move(systemCredentialStore)),
      authenticator_(std::move(authenticator)),
      environmentLabel_(std::move(environmentLabel)),
      diagnostics_(std::move(diagnostics)),
      core_(std::move(core)),
      random_(std::move(random)),
      logger_(Log::logger("PasskeyCredentialSet.Writer")) {}

std::vector<PasskeySlot> PasskeyCredentialSetWriter::inRegistrationOrder(
    std::vector<PasskeySlot> slots, const Person& person) {
  static const std::string noName;
  std::unordered_map<std::string, const std::string*> names;
  for (const Orbadge& orbadge : person.orbadges()) {
    names.try_emplace(orbadge.id(), &orbadge.organization().name());
  }
  // The few distinct names are ranked once with the collator (names that
  // compare the same share a rank), so sorting the slots compares numbers.
  std::vector<const std::string*> distinct = {&noName};
  for (const auto& [id, name] : names) distinct.push_back(name);
  const LocalizedCollator collation =
      LocalizedCollator::current(LocalizedCollator::Numbers::byValue);
  std::sort(distinct.begin(), distinct.end(),
            [&collation](const auto* a, const auto* b) { return collation.compare(*a, *b) < 0; });
  std::unordered_map<std::string_view, std::size_t> ranks;
  std::size_t rank = 0;
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    if (i > 0 && collation.compare(*distinct[i - 1], *distinct[i]) != 0) ++rank;
    ranks.try_emplace(*distinct[i], rank);
  }

  struct Entry {
    std::size_t rank;
    PasskeySlot slot;
  };
  std::vector<Entry> entries;
  entries.reserve(slots.size());
  for (PasskeySlot& slot : slots) {
    const auto name = names.find(slot.orbadgeId());
    entries.push_back(
        Entry{ranks.at(name == names.end() ? noName : *name->second), std::move(slot)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.slot.orbadgeId() != b.slot.orbadgeId()) {
      if (a.rank != b.rank) return a.rank < b.rank;
      return a.slot.orbadgeId() < b.slot.orbadgeId();
    }
    return a.slot.rpId() < b.slot.rpId();
  });
  std::vector<PasskeySlot> ordered;
  ordered.reserve(entries.size());
  for (Entry& entry : entries) ordered.push_back(std::move(entry.slot));
  return ordered;
}

asio::awaitable<void> PasskeyCredentialSetWriter::refill() const {
  std::exception_ptr failure;
  try {
    std::vector<PasskeyRow> rows = co_await credentials_.currentRows();
    const std::vector<PasskeyRow> signableRows = co_await credentials_.signable(std::move(rows));
    std::vector<SystemCredentialIdentity> identities = credentials_.systemIdentities(signableRows);
    co_await systemCredentialStore_->replaceCredentialIdentities(std::move(identities));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !isTaskTeardown(failure)) {
    logger_.error("refilling the system credential identity store failed: {}: {}",
                  {pub(errorTypeName(failure)), priv(errorDescription(failure))});
  }
}

asio::awaitable<bool> PasskeyCredentialSetWriter::carryOut(PasskeyRegistrationPlan plan,
                                                           Person person, PasskeyListing listing,
                                                           SlotOutcomeHandler handler) const {
  if (!plan.session) co_return false;
  std::exception_ptr failure;
  try {
    co_await carryOutSteps(plan, person, listing, handler);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return true;
  // A changed session arrives here as a cancellation too: the plan belongs
  // to a session that is over, which is no failure of the pass.
  if (!isTaskTeardown(failure)) {
    logger_.error("pass failed: {}: {}",
                  {pub(FailureCase(failure).name()), priv(errorDescription(failure))});
  }
  co_return false;
}

asio::awaitable<void> PasskeyCredentialSetWriter::requireSession(const std::string& session) const {
  const std::optional<std::string> current = co_await credentials_.currentSession()();
  if (!current || *current != session) throw CancellationError();
}

asio::awaitable<void> PasskeyCredentialSetWriter::carryOutSteps(
    const PasskeyRegistrationPlan& plan, const Person& person, const PasskeyListing& listing,
    const SlotOutcomeHandler& handler) const {
  const std::string& session = *plan.session;
  co_await requireSession(session);
  co_await checkCancellation();

  // A slot to register that already has a row may have been registered by a
  // pass whose answer never arrived: the server's newest listing tells.
  std::unordered_set<PasskeySlot> oldSlots;
  oldSlots.reserve(plan.record.credentials.size());
  for (const PasskeyRow& row : plan.record.credentials) oldSlots.insert(slotOf(row));
  const bool suspects =
      std::any_of(plan.toRegister.begin(), plan.toRegister.end(),
                  [&oldSlots](const PasskeySlot& s) { return oldSlots.contains(s); });
  // Seen as the plan saw its listing: a listed passkey whose key is gone is
  // registered again and never written into a row.
  std::optional<PasskeyListing> fresh;
  if (suspects) fresh.emplace(co_await relist(listing));
  PasskeyListing given = fresh ? std::move(*fresh) : listing;
  const PasskeyListing working = co_await credentials_.usable(std::move(given));

  std::vector<PasskeySlot> missing;
  for (const PasskeySlot& slot : plan.toRegister) {
    if (working.passkeys().contains(slot)) {
      handler(slot, SlotOutcome::registered());
    } else {
      missing.push_back(slot);
    }
  }
  missing = inRegistrationOrder(std::move(missing), person);
  PasskeyListing::Passkeys registered =
      co_await registerMissing(missing, listing.deviceId(), handler);

  PasskeyListing::Passkeys passkeys = working.passkeys();
  for (auto& [slot, passkey] : registered) passkeys.insert_or_assign(slot, std::move(passkey));
  std::vector<PasskeyRow> rows =
      PasskeyIdentityProjection::rows(person, passkeys, environmentLabel_);
  if (plan.record.session == session) {
    std::unordered_set<PasskeySlot> newSlots;
    newSlots.reserve(rows.size());
    for (const PasskeyRow& row : rows) newSlots.insert(slotOf(row));
    for (const PasskeyRow& old : plan.record.credentials) {
      const PasskeySlot slot = slotOf(old);
      if (!newSlots.contains(slot) && !plan.prune.contains(slot)) rows.push_back(old);
    }
  }
  const std::vector<PasskeyRow> signableRows = co_await credentials_.signable(rows);
  std::vector<SystemCredentialIdentity> identities = credentials_.systemIdentities(signableRows);

  co_await checkCancellation();
  co_await requireSession(session);
  co_await checkCancellation();

  // Named, not a temporary: GCC 12 destroys a braced temporary passed by
  // value to a coroutine once too often.
  PasskeyRows written{session, rows};
  co_await writeBoth(std::move(written), std::move(identities));
  co_await discardReplacedKeys(plan.record.credentials, rows);
}

asio::awaitable<PasskeyListing> PasskeyCredentialSetWriter::relist(
    const PasskeyListing& given) const {
  AsyncStream<PasskeyListing> listings = personClient_->devicePasskeys(given.deviceId());
  std::optional<PasskeyListing> newest;
  std::exception_ptr failure;
  try {
    for (;;) {
      std::optional<PasskeyListing> next = co_await listings.next();
      if (!next) break;
      newest = std::move(next);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (isTaskTeardown(failure)) std::rethrow_exception(failure);
    throw PasskeyCredentialSetError::listing(failure);
  }
  co_await checkCancellation();
  PasskeyListing kept = newest ? std::move(*newest) : given;
  // The plan's slots came from the given listing: a listing of another
  // device, or with other wanted slots, would carry out another plan.
  if (kept.deviceId() != given.deviceId() || kept.wanted() != given.wanted()) {
    throw PasskeyCredentialSetError::inconsistentListing();
  }
  co_return kept;
}

void PasskeyCredentialSetWriter::skip(const PasskeySlot& slot, const std::exception_ptr& error,
                                      const SlotOutcomeHandler& handler) const {
  logger_.error("createPasskey({}, {}) failed, skipping slot: {}: {}",
                {pub(slot.orbadgeId()), pub(slot.rpId()), pub(FailureCase(error).name()),
                 priv(errorDescription(error))});
  handler(slot, SlotOutcome::skipped(error));
}

asio::awaitable<PasskeyListing::Passkeys> PasskeyCredentialSetWriter::registerMissing(
    const std::vector<PasskeySlot>& slots, const std::string& deviceId,
    const SlotOutcomeHandler& handler) const {
  if (slots.empty()) co_return PasskeyListing::Passkeys{};
  const DeviceLock lock = co_await authenticator_->deviceLock();
  // Keys that no one can be asked to confirm would only fail at signing.
  if (!lock.isPresent()) co_return PasskeyListing::Passkeys{};

  using Delivery = std::optional<std::pair<PasskeySlot, Passkey>>;
  const PasskeyCredentialSetWriter* writer = this;
  const std::vector<PasskeySlot>* wanted = &slots;
  const std::string* device = &deviceId;
  const SlotOutcomeHandler* report = &handler;
  auto body = [writer, wanted, device,
               report](TaskGroup<Delivery>& group) -> asio::awaitable<PasskeyListing::Passkeys> {
    for (const PasskeySlot& slot : *wanted) {
      co_await checkCancellation();
      auto run = std::make_shared<CeremonyReport>(
          Ceremony::passkeyRegistration, writer->diagnostics_, *writer->random_, writer->core_);
      const PasskeyKind<Passkey> kind =
          PasskeyKind<Passkey>::professional(slot.orbadgeId(), slot.rpId());
      std::optional<PreparedRegistration<Passkey>> prepared;
      std::exception_ptr failure;
      try {
        prepared.emplace(co_await writer->registration_.prepare(kind, *device));
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) {
        run->failed(failure);
        if (isTaskTeardown(failure)) std::rethrow_exception(failure);
        writer->skip(slot, failure, *report);
        if (stopsPreparing(failure)) break;
        continue;
      }
      // Submitted while the next slot is prepared.
      group.addTask([writer, slot, run, prepared = std::move(*prepared),
                     report]() mutable -> asio::awaitable<Delivery> {
        std::optional<Passkey> passkey;
        std::exception_ptr failure;
        try {
          passkey.emplace(co_await writer->registration_.submit(std::move(prepared)));
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure) {
          run->failed(failure);
          if (isTaskTeardown(failure)) std::rethrow_exception(failure);
          writer->skip(slot, failure, *report);
          co_return std::nullopt;
        }
        run->completed();
        (*report)(slot, SlotOutcome::registered());
        co_return std::make_pair(slot, std::move(*passkey));
      });
    }
    PasskeyListing::Passkeys registered;
    for (;;) {
      std::optional<Delivery> delivery = co_await group.next();
      if (!delivery) break;
      if (*delivery)
        registered.insert_or_assign((*delivery)->first, std::move((*delivery)->second));
    }
    co_return registered;
  };
  co_return co_await withTaskGroup<Delivery>(std::move(body));
}

asio::awaitable<void> PasskeyCredentialSetWriter::writeBoth(
    PasskeyRows rows, std::vector<SystemCredentialIdentity> identities) const {
  std::exception_ptr rowsFailure;
  std::exception_ptr identitiesFailure;
  PasskeyIdentityStore* const rowStore = credentials_.identityStore().get();
  SystemCredentialIdentityStore* const systemList = systemCredentialStore_.get();
  PasskeyRows* const rowsToWrite = &rows;
  std::vector<SystemCredentialIdentity>* const identitiesToWrite = &identities;
  std::exception_ptr* const rowsFailed = &rowsFailure;
  std::exception_ptr* const identitiesFailed = &identitiesFailure;
  // Each write that fails cancels the other; both are awaited.
  auto writes = [=](TaskGroup<>& group) -> asio::awaitable<void> {
    TaskGroup<>* const both = &group;
    group.addTask([=]() -> asio::awaitable<void> {
      try {
        co_await rowStore->replaceAll(std::move(*rowsToWrite));
      } catch (...) {
        *rowsFailed = std::current_exception();
        both->cancelAll();
      }
    });
    group.addTask([=]() -> asio::awaitable<void> {
      try {
        co_await systemList->replaceCredentialIdentities(std::move(*identitiesToWrite));
      } catch (...) {
        *identitiesFailed = std::current_exception();
        both->cancelAll();
      }
    });
    co_return;
  };
  co_await withTaskGroup<void>(std::move(writes));

  // The rows' failure is the one kept, unless the rows only stopped because
  // the system list's write failed first.
  std::exception_ptr kept = rowsFailure;
  if (!kept ||
      (isTaskTeardown(rowsFailure) && identitiesFailure && !isTaskTeardown(identitiesFailure))) {
    kept = identitiesFailure;
  }
  if (!kept) co_return;
  if (isTaskTeardown(kept)) std::rethrow_exception(kept);
  throw PasskeyCredentialSetError::credentialStore(kept);
}

asio::awaitable<void> PasskeyCredentialSetWriter::discardReplacedKeys(
    const std::vector<PasskeyRow>& oldRows, const std::vector<PasskeyRow>& written) const {
  std::unordered_map<PasskeySlot, const std::string*> now;
  now.reserve(written.size());
  for (const PasskeyRow& row : written) now.insert_or_assign(slotOf(row), &row.credentialId);
  for (const PasskeyRow& old : oldRows) {
    const auto found = now.find(slotOf(old));
    // A slot that is gone (pruned) keeps its key until the cleanup.
    if (found != now.end() && *found->second != old.credentialId) {
      co_await credentials_.keyStore()->discardKey(old.credentialId);
    }
  }
}

}  // namespace kavori
