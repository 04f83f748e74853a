#include "MacCore/AuthOverHTTP.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "AppFoundation/Base64URL.hpp"
#include "MacCore/SignInRefusal.hpp"
#include "auth/AuthError.hpp"
#include "auth/JwtClaims.hpp"
#include "auth/OAuthClient.hpp"
#include "auth/TokenGrantRefusal.hpp"
#include "platform/JSONDecoding.hpp"

namespace kavori {

namespace {

// The refusals the endpoint states for a sign-in; any other is passed on as
// a failed exchange with its status.
std::optional<SignInRefusal> signInRefusal(const TokenGrantRefusal& refusal) {
  if (refusal.error() != "invalid_grant") return std::nullopt;
  const std::optional<std::string>& description = refusal.errorDescription();
  if (description == "challenge_expired") return SignInRefusal::challengeExpired();
  if (description == "credential_not_accepted") return SignInRefusal::credentialNotAccepted();
  if (description == "assertion_invalid") return SignInRefusal::assertionInvalid();
  return std::nullopt;
}

// The challenge answer's one member we read; others are ignored.
std::string challengeText(ByteView body) {
  const JSONDecoding::Json json = JSONDecoding::parse(body);
  return JSONDecoding::requiredString(JSONDecoding::object(json, {}), "challenge", {});
}

}  // namespace

AuthOverHTTP::AuthOverHTTP(const URL& authBaseURL, std::shared_ptr<HTTPClient> urlSession,
                           TokenGrant::Now now, std::shared_ptr<const Clock> clock,
                           std::shared_ptr<RandomSource> random)
    : authBaseURL_(authBaseURL),
      urlSession_(urlSession),
      grant_(authBaseURL, urlSession, now, clock, random),
      refreshGrant_(authBaseURL, std::string(OAuthClient::clientId), urlSession, now, clock,
                    random),
      revocation_(authBaseURL.appendingPath(revocationPath), std::string(OAuthClient::clientId),
                  urlSession) {}

asio::awaitable<Bytes> AuthOverHTTP::signInChallenge(SessionKey boundTo) {
  HTTPRequest request("POST", authBaseURL_.appendingPath(challengePath));
  request.timeout = challengeTimeout;
  request.setHeader("Content-Type", "application/json");
  // The thumbprint binds the challenge to the key whose proofs the grant
  // will carry. Compact, as the platform's JSON encoder writes it.
  const nlohmann::json body{{"dpop_jkt", boundTo.thumbprint()}};
  request.body = bytesOf(body.dump());

  const HTTPResponse answer = co_await urlSession_->send(std::move(request));
  if (answer.status != 200) throw AuthError::invalidResponse();
  std::optional<Bytes> challenge = base64URLDecode(challengeText(answer.body));
  if (!challenge) throw AuthError::invalidResponse();
  co_return std::move(*challenge);
}

asio::awaitable<Session> AuthOverHTTP::signIn(SignInAssertion assertion, SessionKey sessionKey) {
  // The endpoint reads the fields in this order.
  FormFields fields{{"grant_type", std::string(signInGrantType)},
                    {"client_id", std::string(OAuthClient::clientId)},
                    {"scope", std::string(scope)},
                    {"credential_id", base64URLEncode(assertion.credentialId)},
                    {"client_data_json", base64URLEncode(assertion.clientDataJSON)},
                    {"authenticator_data", base64URLEncode(assertion.authenticatorData)},
                    {"signature", base64URLEncode(assertion.signature)}};

  std::optional<GrantedTokens> tokens;
  try {
    tokens = co_await grant_.send(std::move(fields), sessionKey);
  } catch (const TokenGrantRefusal& refusal) {
    if (const std::optional<SignInRefusal> known = signInRefusal(refusal)) throw *known;
    throw AuthError::tokenExchangeFailed(std::to_string(refusal.status()));
  }
  if (!tokens->refreshToken) throw AuthError::refreshTokenMissing();
  std::optional<std::string> subject = JwtClaims::subject(tokens->accessToken);
  if (!subject) throw AuthError::invalidResponse();
  co_return tokens->session(*tokens->refreshToken, std::move(*subject), std::move(sessionKey));
}

asio::awaitable<Session> AuthOverHTTP::refresh(Session session) {
  co_return co_await refreshGrant_.renewed(std::move(session));
}

asio::awaitable<void> AuthOverHTTP::revoke(std::string refreshToken) {
  co_await revocation_.revoke(std::move(refreshToken));
}

}  // namespace kavori
