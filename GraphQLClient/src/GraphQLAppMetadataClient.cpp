/*
 * Reads the published page links from the server and hands them out as parsed URLs. The request
 * runs inside two wrappers, the cache's fence generation outside and the authorization recovery
 * inside, and a failure in either leaves as a mapped transport failure.
 */
#include "GraphQLClient/GraphQLAppMetadataClient.hpp"

#include <exception>
#include <optional>

#include "GraphQLClient/OperationSending.hpp"
#include "GraphQLClient/ResultMapping.hpp"
#include "graphql-schema/generated/AppMetadataQuery.hpp"
#include "platform/Async.hpp"

namespace kavori {

using GraphQLSchema::AppMetadataQuery;

namespace {

std::optional<URL> linkURL(const std::optional<std::string>& text) {
  // An absent link stays absent, so one missing page does not affect the other.
  return text ? URL::parse(*text) : std::nullopt;
}

}  // namespace

asio::awaitable<PublishedPageOverrides> GraphQLAppMetadataClient::publishedPageOverrides() {
  constexpr std::string_view label = "AppMetadata";
  std::optional<AppMetadataQuery::Data> data;
  try {
    const KavoriGraphQL& graphQL = graphQL_;
    auto fetch = [&graphQL, label]() -> asio::awaitable<AppMetadataQuery::Data> {
      // Sending is a callable of its own so that the recovery can run it again.
      auto send = [&graphQL]() -> asio::awaitable<GraphQLResult<AppMetadataQuery>> {
        co_return co_await fetchFromServer(graphQL.client(), AppMetadataQuery());
      };
      GraphQLResult<AppMetadataQuery> result = co_await graphQL.withAuthRecovery(std::move(send));
      // A task cancelled while the answer was under way stops here, before the answer is mapped.
      co_await checkCancellation();
      co_return mapOperationResult(std::move(result.data), result.errors, label, false);
    };
    data.emplace(co_await graphQL_.cache().withFenceGeneration(std::move(fetch)));
  } catch (...) {
    std::rethrow_exception(mapTransportFailure(std::current_exception(), label));
  }
  const auto links = data->appMetadata().links();
  co_return PublishedPageOverrides(linkURL(links.termsOfUse()), linkURL(links.privacyPolicy()));
}

}  // namespace kavori
