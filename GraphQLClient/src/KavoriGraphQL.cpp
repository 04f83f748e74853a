#include "GraphQLClient/KavoriGraphQL.hpp"

#include "AppFoundation/Log.hpp"
#include "GraphQLClient/AuthenticatedInterceptorProvider.hpp"
#include "GraphQLClient/DPoPProofRefused.hpp"
#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/TokenTemporarilyUnavailable.hpp"

namespace kavori {

URL KavoriGraphQL::endpoint(const URL& apiBase) {
  return apiBase.appendingPath("graphql/");
}

KavoriGraphQL::KavoriGraphQL(URL endpoint, std::shared_ptr<RequestAuthorization> authorization,
                             std::shared_ptr<GraphQLOfflineCache> cache, Platform platform)
    : authorization_(std::move(authorization)), cache_(std::move(cache)) {
  auto provider = std::make_shared<AuthenticatedInterceptorProvider>(
      authorization_, std::move(platform.clock), std::move(platform.random),
      std::move(platform.host));
  client_ = std::make_shared<GraphQLClient>(std::move(platform.urlSession), std::move(endpoint),
                                            std::move(provider), cache_->store());
}

asio::awaitable<void> KavoriGraphQL::recover(const UnauthorizedHTTPStatus& refusal,
                                             RecoveryFlags& flags) const {
  const Logger log = Log::logger("graphql");
  if (refusal.challenge() == DPoPChallenge::invalidDPoPProof) {
    if (flags.reproved || flags.refreshed) {
      log.error("proof refused after the one re-prove — failing the request, session preserved");
      throw GraphQLClientError::transport(std::make_exception_ptr(DPoPProofRefused()));
    }
    log.notice("401 invalid_dpop_proof — retrying once with a fresh proof");
    flags.reproved = true;
    co_return;
  }

  // A refused token, or a refusal the app cannot read.
  if (flags.refreshed) {
    log.error("401 again after a forced refresh — rejecting the Session");
    co_await authorization_->rejectSession();
    throw GraphQLClientError::unauthenticated();
  }
  log.notice("401 received — forcing a token refresh and retrying once");
  const TokenOutcome outcome = co_await authorization_->tokenAfterForcedRefresh();
  switch (outcome.kind()) {
    case TokenOutcome::Case::token:
      // The next attempt asks for the token again.
      flags.refreshed = true;
      co_return;
    case TokenOutcome::Case::unauthenticated:
      log.notice("forced refresh produced no token — failing unauthenticated");
      throw GraphQLClientError::unauthenticated();
    case TokenOutcome::Case::temporarilyUnavailable:
      log.notice("forced refresh unavailable (transient) — failing as transport");
      throw GraphQLClientError::transport(std::make_exception_ptr(TokenTemporarilyUnavailable()));
  }
}

}  // namespace kavori
