#pragma once

#include <asio/awaitable.hpp>

#include "MacCore/SignInAssertion.hpp"
#include "auth/Session.hpp"
#include "auth/SessionKey.hpp"
#include "platform/Bytes.hpp"

namespace kavori {

// The token endpoint as the sign-in sees it.
class AuthServer {
 public:
  virtual ~AuthServer() = default;

  // A fresh sign-in challenge bound to the thumbprint of `boundTo`, the new
  // session's key.
  virtual asio::awaitable<Bytes> signInChallenge(SessionKey boundTo) = 0;
  // Trades the assertion for tokens bound to `sessionKey` (the key the
  // challenge was bound to). The server's refusal is thrown as SignInRefusal.
  virtual asio::awaitable<Session> signIn(SignInAssertion assertion, SessionKey sessionKey) = 0;
};

}  // namespace kavori
