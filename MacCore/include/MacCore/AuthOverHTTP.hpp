#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <string_view>

#include "MacCore/AuthServer.hpp"
#include "auth/RefreshGrant.hpp"
#include "auth/SessionRefresher.hpp"
#include "auth/TokenGrant.hpp"
#include "auth/TokenRevocation.hpp"
#include "auth/TokenRevoker.hpp"
#include "platform/Clock.hpp"
#include "platform/HTTPClient.hpp"
#include "platform/Random.hpp"
#include "platform/URL.hpp"

namespace kavori {

// The app's one adapter to the token endpoint: the sign-in challenge and
// grant, and the refresh and revocation the session manager asks for.
// Immutable; any number of calls may run at once, from any thread.
class AuthOverHTTP final : public AuthServer, public SessionRefresher, public TokenRevoker {
 public:
  static constexpr std::string_view challengePath = "connect/webauthn/challenge";
  static constexpr std::string_view revocationPath = "connect/revocation";
  static constexpr std::string_view signInGrantType = "urn:kavori:params:oauth:grant-type:webauthn";
  static constexpr std::string_view scope = "profile kavori.api offline_access";
  static constexpr TimeInterval challengeTimeout = 60;

  // `now` stamps granted tokens (callable from any thread); `clock` dates
  // the proofs and `random` names them.
  AuthOverHTTP(const URL& authBaseURL, std::shared_ptr<HTTPClient> urlSession, TokenGrant::Now now,
               std::shared_ptr<const Clock> clock, std::shared_ptr<RandomSource> random);

  const URL& authBaseURL() const { return authBaseURL_; }
  const TokenGrant& grant() const { return grant_; }
  const RefreshGrant& refreshGrant() const { return refreshGrant_; }
  const TokenRevocation& revocation() const { return revocation_; }

  // Throws the key's SessionKeyError (nothing is sent), the URL session's
  // failure unchanged (a time-out included), AuthError::invalidResponse for
  // any answer but a 200 and for a challenge that is no base64url, and the
  // DecodingError of a 200 body without a text "challenge".
  asio::awaitable<Bytes> signInChallenge(SessionKey boundTo) override;

  // Throws SignInRefusal for the endpoint's "invalid_grant" with one of the
  // three descriptions it has for a sign-in, AuthError::tokenExchangeFailed
  // with the status for any other refusal, AuthError::refreshTokenMissing
  // when no refresh token was granted, AuthError::invalidResponse for an
  // access token without a subject; the grant's other failures unchanged.
  asio::awaitable<Session> signIn(SignInAssertion assertion, SessionKey sessionKey) override;

  // The refresh grant, within the token grant's own 60 s.
  asio::awaitable<Session> refresh(Session session) override;

  // Best effort: never throws; a failure is only logged.
  asio::awaitable<void> revoke(std::string refreshToken) override;

 private:
  URL authBaseURL_;
  std::shared_ptr<HTTPClient> urlSession_;
  TokenGrant grant_;
  RefreshGrant refreshGrant_;
  TokenRevocation revocation_;
};

}  // namespace kavori
