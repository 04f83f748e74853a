#pragma once

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>

#include "AppFoundation/Diagnostics.hpp"
#include "MacCore/AppSession.hpp"
#include "MacCore/AuthServer.hpp"
#include "MacCore/PasskeySheet.hpp"
#include "MacCore/SignInOutcome.hpp"
#include "auth/SessionKey.hpp"
#include "platform/Async.hpp"
#include "platform/Random.hpp"

namespace kavori {

// The one flow that gives the Mac a session: the person answers a challenge
// with the passkey on their phone through the system passkey sheet, and the
// token endpoint trades the assertion for tokens bound to a fresh session
// key. It always starts from a clean Mac: the passkey state and a session
// still held are dropped first. Reported as the ceremony "sign_in".
// Immutable; used on the core executor.
class SignIn {
 public:
  // Makes the new session's key; may throw. Callable from any thread.
  using MintSessionKey = std::function<SessionKey()>;

  // `random` and `core` make the ceremony's report.
  SignIn(std::shared_ptr<AppSession> appSession, std::shared_ptr<AuthServer> auth,
         std::shared_ptr<PasskeySheet> sheet, MintSessionKey mintSessionKey,
         std::shared_ptr<Diagnostics> diagnostics, std::shared_ptr<RandomSource> random,
         Executor core);

  // Never throws: every failure becomes an outcome and the report's failure.
  // An expired challenge that the grant reports is fetched again once, for
  // the same key, with the sheet shown again; the key is kept nowhere unless
  // the session begins.
  asio::awaitable<SignInOutcome> signIn() const;

 private:
  std::shared_ptr<AppSession> appSession_;
  std::shared_ptr<AuthServer> auth_;
  std::shared_ptr<PasskeySheet> sheet_;
  MintSessionKey mintSessionKey_;
  std::shared_ptr<Diagnostics> diagnostics_;
  std::shared_ptr<RandomSource> random_;
  Executor core_;
};

}  // namespace kavori
