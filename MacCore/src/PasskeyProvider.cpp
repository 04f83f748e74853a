#include "MacCore/PasskeyProvider.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>
#include <variant>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/CeremonyReport.hpp"
#include "AppFoundation/NoDiagnostics.hpp"
#include "AppFoundation/TaskTeardown.hpp"
#include "MacCore/ProviderFailure.hpp"
#include "Passkeys/NoMatchingPasskeyCredential.hpp"
#include "Passkeys/PasskeyAssertionError.hpp"

namespace kavori {
namespace {

// A session the extension noted as rejected counts as none, here and in
// every fence of the credentials, until the app has ended it.
asio::awaitable<std::optional<std::string>> usableSession(std::shared_ptr<StoredSession> session,
                                                          RejectedSessionNote rejected) {
  std::optional<std::string> thumbprint = co_await session->thumbprint();
  if (!thumbprint) co_return std::nullopt;
  if (rejected.session() == thumbprint) co_return std::nullopt;
  co_return thumbprint;
}

bool sameDecoded(const std::string& text, const Bytes& bytes) {
  const std::optional<Bytes> decoded = base64URLDecode(text);
  return decoded && *decoded == bytes;
}

bool isPersonCancellation(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const PasskeyAssertionError& error) {
    return error.kind() == PasskeyAssertionErrorCase::userCanceled;
  } catch (...) {
  }
  return false;
}

}  // namespace

PasskeyProvider::PasskeyProvider(
    std::shared_ptr<StoredSession> session, std::shared_ptr<PasskeyIdentityStore> rows,
    std::shared_ptr<DeviceKeyStore> keys, std::shared_ptr<LocalAuthenticator> authenticator,
    std::shared_ptr<MenuBarApp> app, RejectedSessionNote rejectedSession,
    ProviderStartNote startNote, std::shared_ptr<Diagnostics> diagnostics, Send send,
    std::function<Date()> now, Executor core, std::shared_ptr<RandomSource> random)
    : session_(session),
      credentials_(DevicePasskeyCredentials::onAMac(
          std::move(rows), std::move(keys), std::make_shared<NoDiagnostics>(),
          [session, rejectedSession] { return usableSession(session, rejectedSession); })),
      assertions_(credentials_),
      authenticator_(std::move(authenticator)),
      app_(app),
      rejectedSession_(rejectedSession),
      renewal_(session, app, rejectedSession, std::move(startNote), diagnostics, std::move(now)),
      diagnostics_(std::move(diagnostics)),
      send_(std::move(send)),
      core_(std::move(core)),
      random_(std::move(random)) {}

asio::awaitable<std::optional<std::string>> PasskeyProvider::currentSession() const {
  return usableSession(session_, rejectedSession_);
}

std::vector<ProviderIdentity> PasskeyProvider::identitiesFor(const std::vector<PasskeyRow>& rows) {
  std::vector<ProviderIdentity> identities;
  identities.reserve(rows.size());
  for (const PasskeyRow& row : rows) {
    // The row itself is among those counted, so a look-alike makes two.
    const auto alike = std::count_if(rows.begin(), rows.end(), [&row](const PasskeyRow& other) {
      return other.organizationName == row.organizationName && other.jobTitle == row.jobTitle;
    });
    identities.push_back(ProviderIdentity{
        .id = row.credentialId,
        .organization = row.organizationName,
        .jobTitle = row.jobTitle,
        .email = alike >= 2 ? row.email : std::nullopt,
    });
  }
  return identities;
}

asio::awaitable<void> PasskeyProvider::answer(PasskeyAssertionRequest request,
                                              std::shared_ptr<ProviderIdentityPicker> picker,
                                              Give give) {
  const PasskeyAssertionAnswer answer = co_await workOut(request, picker);
  give(answer);
  co_await flush();
  // Also after an answer the receiver ignored as stale: the app's pass is
  // about use of the passkeys, not about who took the answer.
  app_->assertionAnswered();
  if (answer.is<PasskeyAssertionAnswer::Signed>()) {
    try {
      co_await renewal_.renewIfDue();
    } catch (const std::exception&) {
      // The renewal reports its own failures and never changes the answer.
    }
  }
  co_await flush();
}

asio::awaitable<void> PasskeyProvider::flush() const {
  try {
    co_await send_();
  } catch (const std::exception&) {
    // What could not be sent stays queued for the next flush.
  }
}

// GCC 12 pairs the coroutine frame's sized delete with the global new that
// asio's frame allocator calls inside it (GCC bug 109224): a false positive.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<PasskeyAssertionAnswer> PasskeyProvider::workOut(
    const PasskeyAssertionRequest& request, const std::shared_ptr<ProviderIdentityPicker>& picker) {
  CeremonyReport report(Ceremony::passkeyAssertion, diagnostics_, *random_, core_);
  report.started(CeremonyStep::resolve);

  std::optional<PasskeyAssertionAnswer> answer;
  std::exception_ptr failure;
  try {
    const std::optional<std::string> before = co_await currentSession();
    if (!before) {
      report.cancelled();
      answer = PasskeyAssertionAnswer::noSession();
    } else {
      const DeviceLock lock = co_await authenticator_->deviceLock();
      if (!lock.isPresent()) {
        diagnostics_->report(DeviceFact::deviceLockMissing(DeviceLockCheckpoint::passkeyAssertion));
        report.cancelled();
        answer = PasskeyAssertionAnswer::failed();
      }
    }
    if (!answer) {
      const std::optional<SigningCredential> credential = co_await resolve(request, picker);
      if (!credential) {
        report.cancelled();
        answer = PasskeyAssertionAnswer::noPasskey(request.rpId);
      } else {
        report.completed(CeremonyStep::resolve);
        co_await recheck(*before, *credential, request);
        const std::string clientDataHash = base64URLEncode(request.clientDataHash);
        auto sign = [this, &credential, &clientDataHash] {
          return assertions_.assertion(*credential, clientDataHash);
        };
        PasskeyAssertion assertion = co_await report.step(CeremonyStep::sign, sign);
        co_await recheck(*before, *credential, request);
        report.completed();
        answer = PasskeyAssertionAnswer::signedWith(std::move(assertion));
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }

  if (failure) {
    if (isTaskTeardown(failure) || isPersonCancellation(failure)) {
      report.cancelled();
      co_return PasskeyAssertionAnswer::cancelled();
    }
    report.failed(failure);
    co_return PasskeyAssertionAnswer::failed();
  }
  // An answer that would keep the request open for the person is not given
  // by a task that was cancelled meanwhile: nobody would end that request.
  const bool cancelled = co_await isCancelled();
  if (cancelled && (answer->is<PasskeyAssertionAnswer::NoSession>() ||
                    answer->is<PasskeyAssertionAnswer::NoPasskey>())) {
    co_return PasskeyAssertionAnswer::cancelled();
  }
  co_return std::move(*answer);
}
#pragma GCC diagnostic pop

asio::awaitable<std::optional<SigningCredential>> PasskeyProvider::resolve(
    const PasskeyAssertionRequest& request, const std::shared_ptr<ProviderIdentityPicker>& picker) {
  if (const auto* anyOf = std::get_if<PasskeyAssertionRequest::AnyOf>(&request.passkey)) {
    co_return co_await resolveAnyOf(request, *anyOf, picker);
  }
  co_return co_await resolvePicked(request,
                                   std::get<PasskeyAssertionRequest::Picked>(request.passkey));
}

asio::awaitable<std::optional<SigningCredential>> PasskeyProvider::resolveAnyOf(
    const PasskeyAssertionRequest& request, const PasskeyAssertionRequest::AnyOf& anyOf,
    const std::shared_ptr<ProviderIdentityPicker>& picker) {
  std::vector<PasskeyRow> rows;
  bool none = false;
  try {
    rows = co_await credentials_.matching(request.rpId, anyOf.allowed);
  } catch (const NoMatchingPasskeyCredential& noMatch) {
    if (noMatch.kind() == NoMatchingPasskeyCredentialCase::noneAllowed) {
      diagnostics_->report(
          DeviceFact::passkeysNotAllowed(static_cast<std::int64_t>(noMatch.allowed()),
                                         static_cast<std::int64_t>(noMatch.recorded())));
    }
    none = true;
  }
  if (none) co_return std::nullopt;
  if (rows.size() == 1) co_return rows.front().signing();

  // Several Orbadges for one relying party: only the person can tell.
  if (!picker) throw CancellationError();
  std::vector<ProviderIdentity> identities = identitiesFor(rows);
  std::string rpId = request.rpId;
  const std::string chosen = co_await picker->choose(std::move(identities), std::move(rpId));
  co_await checkCancellation();
  const auto row = std::find_if(rows.begin(), rows.end(), [&chosen](const PasskeyRow& r) {
    return r.credentialId == chosen;
  });
  if (row == rows.end()) throw ProviderFailure::selectionChanged();
  co_return row->signing();
}

asio::awaitable<std::optional<SigningCredential>> PasskeyProvider::resolvePicked(
    const PasskeyAssertionRequest& request, const PasskeyAssertionRequest::Picked& picked) {
  const std::optional<ListedCredential> listed =
      co_await credentials_.listed(picked.recordIdentifier, request.rpId);
  if (!listed) co_return std::nullopt;
  SigningCredential signing = listed->signing();
  // The identity the system showed must carry the very bytes stored for it.
  if (picked.credentialId.empty() || picked.userHandle.empty() ||
      !sameDecoded(signing.credentialId, picked.credentialId) ||
      !sameDecoded(signing.userHandle, picked.userHandle)) {
    throw ProviderFailure::selectionChanged();
  }
  co_return signing;
}

asio::awaitable<void> PasskeyProvider::recheck(const std::string& before,
                                               const SigningCredential& credential,
                                               const PasskeyAssertionRequest& request) {
  co_await checkCancellation();
  const std::optional<std::string> first = co_await currentSession();
  if (first != before) throw ProviderFailure::selectionChanged();

  bool found = false;
  if (const auto* anyOf = std::get_if<PasskeyAssertionRequest::AnyOf>(&request.passkey)) {
    // A row removed meanwhile fails here as no match, which ends the answer.
    const std::vector<PasskeyRow> rows =
        co_await credentials_.matching(request.rpId, anyOf->allowed);
    found = std::any_of(rows.begin(), rows.end(), [&credential](const PasskeyRow& row) {
      return row.signing() == credential;
    });
  } else {
    const auto& picked = std::get<PasskeyAssertionRequest::Picked>(request.passkey);
    const std::optional<ListedCredential> listed =
        co_await credentials_.listed(picked.recordIdentifier, request.rpId);
    found = listed && listed->signing() == credential;
  }
  if (!found) throw ProviderFailure::selectionChanged();

  const std::optional<std::string> second = co_await currentSession();
  if (second != before) throw ProviderFailure::selectionChanged();
  co_await checkCancellation();
}

}  // namespace kavori
