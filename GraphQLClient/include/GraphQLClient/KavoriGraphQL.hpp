#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <type_traits>

#include "GraphQLClient/GraphQLOfflineCache.hpp"
#include "GraphQLClient/UnauthorizedHTTPStatus.hpp"
#include "auth/RequestAuthorization.hpp"
#include "platform/Clock.hpp"
#include "platform/GraphQLClient.hpp"
#include "platform/HTTPClient.hpp"
#include "platform/HostInfo.hpp"
#include "platform/Random.hpp"
#include "platform/URL.hpp"

namespace kavori {

// The one way to the GraphQL API: the GraphQL client with the app's chain,
// the session owner that authorizes it, and the response store. A value:
// every copy shares the same three.
class KavoriGraphQL {
 public:
  // What the client stands on, owned by the composition root.
  struct Platform {
    std::shared_ptr<HTTPClient> urlSession;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<RandomSource> random;
    std::shared_ptr<const HostInfo> host;
  };

  // "graphql/" under the API base, as a folder: with or without a trailing
  // "/" on the base, the endpoint ends in "graphql/".
  static URL endpoint(const URL& apiBase);

  KavoriGraphQL(URL endpoint, std::shared_ptr<RequestAuthorization> authorization,
                std::shared_ptr<GraphQLOfflineCache> cache, Platform platform);

  GraphQLClient& client() const { return *client_; }
  const std::shared_ptr<RequestAuthorization>& authorization() const { return authorization_; }
  GraphQLOfflineCache& cache() const { return *cache_; }

  // Runs `send` (a callable returning an awaitable) and recovers once per
  // kind from a 401: a refused token (or a refusal it cannot read) gets one
  // forced refresh and a new attempt, a refused proof one new attempt with a
  // new proof. A refused token after the refresh ends the session and fails
  // with GraphQLClientError::unauthenticated; a refused proof after either
  // repetition fails with GraphQLClientError::transport holding
  // DPoPProofRefused, and the session stays. Any other failure passes
  // unchanged. So a call sends at most three times, without a pause.
  template <class Send>
  auto withAuthRecovery(Send send) const -> std::invoke_result_t<Send&> {
    using Value = typename std::invoke_result_t<Send&>::value_type;
    RecoveryFlags flags;
    for (;;) {
      std::optional<UnauthorizedHTTPStatus> refusal;
      try {
        if constexpr (std::is_void_v<Value>) {
          co_await send();
          co_return;
        } else {
          co_return co_await send();
        }
      } catch (const UnauthorizedHTTPStatus& failure) {
        refusal.emplace(failure);
      }
      co_await recover(*refusal, flags);
    }
  }

 private:
  struct RecoveryFlags {
    bool refreshed = false;
    bool reproved = false;
  };
  // After a refusal: returns to send again, or throws what the call ends with.
  asio::awaitable<void> recover(const UnauthorizedHTTPStatus& refusal, RecoveryFlags& flags) const;

  std::shared_ptr<RequestAuthorization> authorization_;
  std::shared_ptr<GraphQLOfflineCache> cache_;
  std::shared_ptr<GraphQLClient> client_;
};

}  // namespace kavori
