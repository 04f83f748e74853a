/*
 * Puts the session's access token and a proof made for this one request on the request, then sends
 * it on. A missing token or a failed signature ends the call before anything is sent, and a 401
 * answer becomes an error that carries the parsed challenge.
 */
#include "GraphQLClient/DPoPInterceptor.hpp"

#include <optional>
#include <string>

#include "GraphQLClient/DPoPChallenge.hpp"
#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/TokenTemporarilyUnavailable.hpp"
#include "GraphQLClient/UnauthorizedHTTPStatus.hpp"
#include "auth/DPoPProof.hpp"
#include "auth/SessionKeyError.hpp"
#include "platform/Async.hpp"

namespace kavori {

asio::awaitable<HTTPResponse> DPoPInterceptor::intercept(HTTPRequest request, HTTPChainRest rest) {
  co_await checkCancellation();
  const TokenOutcome outcome = co_await authorization_->tokenOutcome();
  switch (outcome.kind()) {
    case TokenOutcome::Case::unauthenticated:
      throw GraphQLClientError::unauthenticated();
    case TokenOutcome::Case::temporarilyUnavailable:
      throw GraphQLClientError::transport(std::make_exception_ptr(TokenTemporarilyUnavailable()));
    case TokenOutcome::Case::token:
      break;
  }
  // Only the token case gets past the switch, which is what allows the payload to be dereferenced.
  const TokenOutcome::Token& token = *outcome.tokenPayload();
  request.setHeader("Authorization", "DPoP " + token.accessToken);

  std::optional<DPoPProof> proof;
  try {
    // The proof covers the method, the URL and the token, so those must be final by now.
    proof.emplace(token.signedBy, request.method, request.url, token.accessToken, clock_->now(),
                  random_->uuid().uuidString());
  } catch (const SessionKeyError&) {
    throw GraphQLClientError::transport(std::current_exception());
  }
  request.setHeader(DPoPProof::headerName, proof->jwt());

  HTTPResponse response = co_await rest.proceed(std::move(request));
  // Thrown even when no known challenge was found; every other status is returned as it is.
  if (response.status == 401) throw UnauthorizedHTTPStatus(parseDPoPChallenge(response));
  co_return response;
}

}  // namespace kavori
