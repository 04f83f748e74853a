#include "Passkeys/DevicePasskeyCredentials.hpp"

#include <algorithm>
#include <exception>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/FailureCase.hpp"
#include "AppFoundation/Log.hpp"
#include "AppFoundation/TaskTeardown.hpp"
#include "Passkeys/DeviceKeySignerResolverError.hpp"
#include "Passkeys/NoMatchingPasskeyCredential.hpp"
#include "platform/Async.hpp"
#include "platform/Error.hpp"

namespace kavori {

DevicePasskeyCredentials::DevicePasskeyCredentials(
    std::shared_ptr<PasskeyIdentityStore> identityStore, std::shared_ptr<DeviceKeyStore> keyStore,
    CurrentSession currentSession, std::shared_ptr<Diagnostics> keptKeys)
    : identityStore_(std::move(identityStore)),
      keyStore_(std::move(keyStore)),
      currentSession_(std::move(currentSession)),
      keptKeys_(std::move(keptKeys)),
      logger_(Log::logger("device-passkey-credentials")) {}

DevicePasskeyCredentials DevicePasskeyCredentials::onAMac(
    std::shared_ptr<PasskeyIdentityStore> rows, std::shared_ptr<DeviceKeyStore> keys,
    std::shared_ptr<Diagnostics> keptKeys, CurrentSession currentSession) {
  return DevicePasskeyCredentials(std::move(rows), std::move(keys), std::move(currentSession),
                                  std::move(keptKeys));
}

asio::awaitable<std::vector<PasskeyRow>> DevicePasskeyCredentials::currentRows() {
  const std::optional<std::string> session = co_await currentSession_();
  if (!session) co_return std::vector<PasskeyRow>{};
  PasskeyRows rows = co_await identityStore_->read();
  if (!rows.countsUnder(*session)) co_return std::vector<PasskeyRow>{};
  co_return std::move(rows.credentials);
}

asio::awaitable<std::vector<PasskeyRow>> DevicePasskeyCredentials::signable(
    std::vector<PasskeyRow> among) {
  std::vector<PasskeyRow> kept;
  for (PasskeyRow& row : among) {
    co_await checkCancellation();
    std::exception_ptr failure;
    bool hasKey = false;
    try {
      hasKey = co_await keyStore_->hasKey(row.credentialId);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (isTaskTeardown(failure)) std::rethrow_exception(failure);
      logger_.error("key unreadable for OB {}: {}",
                    {pub(row.orbadgeId), pub(errorTypeName(failure))});
      continue;
    }
    if (!hasKey) {
      logger_.error("no key for OB {}; credential cannot sign", {pub(row.orbadgeId)});
      continue;
    }
    kept.push_back(std::move(row));
  }
  co_return kept;
}

asio::awaitable<std::vector<PasskeyRow>> DevicePasskeyCredentials::matching(
    std::string_view rpId, const std::vector<Bytes>& allowedCredentialIds) {
  const std::string relyingParty(rpId);
  const std::vector<Bytes> allowed = allowedCredentialIds;
  std::vector<PasskeyRow> rows = co_await currentRows();
  std::erase_if(rows, [&relyingParty](const PasskeyRow& row) { return row.rpId != relyingParty; });
  if (rows.empty()) throw NoMatchingPasskeyCredential::noneForRelyingParty();

  if (!allowed.empty()) {
    const std::size_t recorded = rows.size();
    std::erase_if(rows, [&allowed](const PasskeyRow& row) {
      const std::optional<Bytes> id = base64URLDecode(row.credentialId);
      return !id || std::find(allowed.begin(), allowed.end(), *id) == allowed.end();
    });
    if (rows.empty()) throw NoMatchingPasskeyCredential::noneAllowed(allowed.size(), recorded);
  }

  std::vector<PasskeyRow> signableRows = co_await signable(std::move(rows));
  if (signableRows.empty()) throw NoMatchingPasskeyCredential::noneSignable();
  co_return signableRows;
}

asio::awaitable<std::optional<ListedCredential>> DevicePasskeyCredentials::listed(
    const std::optional<std::string>& recordIdentifier, std::string_view rpId) {
  if (!recordIdentifier) co_return std::nullopt;
  // Copied before the first suspension: the caller's values need not outlive it.
  const std::string orbadgeId = *recordIdentifier;
  const std::string relyingParty(rpId);
  std::vector<PasskeyRow> rows = co_await currentRows();
  for (PasskeyRow& row : rows) {
    if (row.orbadgeId == orbadgeId && row.rpId == relyingParty) {
      co_return ListedCredential::professional(std::move(row));
    }
  }
  co_return std::nullopt;
}

asio::awaitable<std::optional<std::string>> DevicePasskeyCredentials::sessionAtSigning() {
  std::exception_ptr failure;
  try {
    co_return co_await currentSession_();
  } catch (...) {
    failure = std::current_exception();
  }
  if (isTaskTeardown(failure)) std::rethrow_exception(failure);
  logger_.error("Session unreadable at signing: {}", {pub(FailureCase(failure).name())});
  co_return std::nullopt;
}

bool DevicePasskeyCredentials::isKnown(const PasskeyRows& rows, std::string_view credentialId,
                                       const std::string& session) {
  if (!rows.countsUnder(session)) return false;
  return std::any_of(
      rows.credentials.begin(), rows.credentials.end(),
      [credentialId](const PasskeyRow& row) { return row.credentialId == credentialId; });
}

asio::awaitable<Bytes> DevicePasskeyCredentials::sign(ByteView data,
                                                      std::string_view credentialId,
                                                      std::string_view site) {
  const std::string id(credentialId);
  const std::string relyingParty(site);
  // One read after the other, each on the worker pool: a hop there and back
  // costs a few microseconds while its threads are awake, and the key item
  // is not even read when the session or the rows refuse.
  const std::optional<std::string> before = co_await sessionAtSigning();
  if (!before) throw DeviceKeySignerResolverError::noKeyForCredential();
  const PasskeyRows rows = co_await identityStore_->read();
  if (!isKnown(rows, id, *before)) throw DeviceKeySignerResolverError::noKeyForCredential();
  const std::unique_ptr<DeviceKeySigner> signer = co_await keyStore_->signer(id);

  // The person confirms inside the signer; nothing is held between the two
  // session reads, so their equality is the only guard.
  Bytes signature = co_await signer->sign(data, relyingParty);

  const std::optional<std::string> after = co_await sessionAtSigning();
  if (!after || *after != *before) throw DeviceKeySignerResolverError::noKeyForCredential();
  co_return signature;
}

asio::awaitable<PasskeyListing> DevicePasskeyCredentials::usable(PasskeyListing listing) {
  PasskeyListing::Passkeys kept;
  kept.reserve(listing.passkeys().size());
  for (const auto& [slot, passkey] : listing.passkeys()) {
    co_await checkCancellation();
    const bool held = co_await keyStore_->hasKey(passkey.credentialId());
    if (held) {
      kept.emplace(slot, passkey);
    } else {
      logger_.info("no key for the listed passkey of OB {} at {}; it counts as missing",
                   {pub(slot.orbadgeId()), pub(slot.rpId())});
    }
  }
  co_return PasskeyListing(listing.deviceId(), std::move(kept), listing.wanted());
}

asio::awaitable<PasskeyRegistrationPlan> DevicePasskeyCredentials::registrationPlan(
    std::vector<std::string> listed, std::optional<PasskeyListing> given) {
  PasskeyRows record = co_await identityStore_->read();
  const std::optional<std::string> session = co_await currentSession_();
  std::optional<PasskeyListing> listing;
  if (given) listing.emplace(co_await usable(std::move(*given)));

  std::vector<PasskeyRow> candidates;
  if (session && record.countsUnder(*session)) {
    for (const PasskeyRow& row : record.credentials) {
      if (listing) {
        // Held only while the server still lists the row's own credential.
        const auto entry = listing->passkeys().find(PasskeySlot(row.orbadgeId, row.rpId));
        if (entry == listing->passkeys().end() ||
            entry->second.credentialId() != row.credentialId) {
          continue;
        }
      }
      candidates.push_back(row);
    }
  }
  const std::vector<PasskeyRow> signableRows = co_await signable(std::move(candidates));
  PasskeyRegistrationPlan::Slots held;
  held.reserve(signableRows.size());
  for (const PasskeyRow& row : signableRows) held.emplace(row.orbadgeId, row.rpId);

  co_return PasskeyRegistrationPlan(std::move(listed), std::move(record), session, std::move(held),
                                    listing);
}

std::vector<SystemCredentialIdentity> DevicePasskeyCredentials::systemIdentities(
    const std::vector<PasskeyRow>& rows) const {
  std::vector<SystemCredentialIdentity> identities;
  identities.reserve(rows.size());
  for (const PasskeyRow& row : rows) {
    std::string userName = row.organizationName;
    if (row.jobTitle && !row.jobTitle->empty()) userName += ", " + *row.jobTitle;
    identities.push_back(SystemCredentialIdentity{row.rpId, std::move(userName), row.credentialId,
                                                  row.userHandle, row.orbadgeId});
  }
  return identities;
}

}  // namespace kavori
