/*
 * Signs a person in with a passkey and begins the session, reporting the whole as one ceremony.
 * signIn first ends the current session, then mints a key, fetches a challenge for it, has the
 * sheet sign that and trades the assertion for a session. Ending and beginning both go through the
 * app session's lane. Failures come back as outcomes once the ceremony has started, and signedIn
 * is given only after the session has begun.
 */
#include "MacCore/SignIn.hpp"

#include <exception>
#include <optional>

#include "AppFoundation/CeremonyReport.hpp"
#include "MacCore/SignInRefusal.hpp"

namespace kavori {

namespace {

// An exception_ptr cannot be inspected directly, so the error is thrown again here and matched by
// type; anything but a SignInRefusal gives false.
bool isRefusal(const std::exception_ptr& error, SignInRefusalCase refusal) {
  try {
    std::rethrow_exception(error);
  } catch (const SignInRefusal& signInRefusal) {
    return signInRefusal.kind() == refusal;
  } catch (...) {
    return false;
  }
}

}  // namespace

SignIn::SignIn(std::shared_ptr<AppSession> appSession, std::shared_ptr<AuthServer> auth,
               std::shared_ptr<PasskeySheet> sheet, MintSessionKey mintSessionKey,
               std::shared_ptr<Diagnostics> diagnostics, std::shared_ptr<RandomSource> random,
               Executor core)
    : appSession_(std::move(appSession)),
      auth_(std::move(auth)),
      sheet_(std::move(sheet)),
      mintSessionKey_(std::move(mintSessionKey)),
      diagnostics_(std::move(diagnostics)),
      random_(std::move(random)),
      core_(std::move(core)) {}

// GCC 12 pairs the coroutine frame's sized delete with the global new that
// asio's frame allocator calls inside it (GCC bug 109224): a false positive.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<SignInOutcome> SignIn::signIn() const {
  AppSession* const appSession = appSession_.get();
  auto reset = [appSession] { return appSession->endSession(); };
  co_await appSession->inLane(std::move(reset));

  CeremonyReport report(Ceremony::signIn, diagnostics_, *random_, core_);
  std::optional<Session> session;
  std::exception_ptr error;
  try {
    const SessionKey key = mintSessionKey_();
    bool retried = false;
    // A first expired grant leaves session empty, so the loop fetches a new challenge and shows
    // the sheet again; a second one is thrown on. A refusal of the challenge request itself is
    // outside the inner try and is not retried.
    while (!session) {
      const Bytes challenge = co_await auth_->signInChallenge(key);
      const std::optional<SignInAssertion> assertion = co_await sheet_->signIn(challenge);
      // No assertion is not an error: the loop ends with session empty, which is reported as
      // cancelled below.
      if (!assertion) break;
      try {
        session = co_await auth_->signIn(*assertion, key);
      } catch (const SignInRefusal& refusal) {
        // Only the grant's expired challenge is tried again, once, with the
        // same key: the session that begins is bound to the key minted here.
        if (refusal.kind() != SignInRefusalCase::challengeExpired || retried) throw;
        retried = true;
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    report.failed(error);
    co_return isRefusal(error, SignInRefusalCase::credentialNotAccepted)
        ? SignInOutcome::personalPasskeyRefused()
        : SignInOutcome::failed();
  }
  if (!session) {
    report.cancelled();
    co_return SignInOutcome::cancelled();
  }

  auto begin = [appSession, session = std::move(*session)] { return appSession->begin(session); };
  std::optional<AppSession::Begun> begun;
  try {
    begun = co_await appSession->inLane(std::move(begin));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    report.failed(error);
    co_return SignInOutcome::failed();
  }
  // begin can also fail by returning a value, so a call that did not throw may still hold no
  // session.
  if (const auto* failure = std::get_if<SessionBeginFailure>(&*begun)) {
    report.failed(*failure);
    co_return SignInOutcome::failed();
  }
  report.completed();
  co_return SignInOutcome::signedIn(std::get<std::shared_ptr<BegunSession>>(*begun));
}
#pragma GCC diagnostic pop

}  // namespace kavori
