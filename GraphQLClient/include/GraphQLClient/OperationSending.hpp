#pragma once

#include <asio/awaitable.hpp>

#include <string>
#include <utility>

#include "GraphQLClient/GraphQLResult.hpp"
#include "GraphQLClient/PersistedOperation.hpp"
#include "graphql-schema/Execution.hpp"
#include "graphql-schema/Operation.hpp"
#include "graphql-schema/RequestBody.hpp"
#include "platform/GraphQLClient.hpp"
#include "platform/GraphQLStore.hpp"

namespace kavori {

// Throws DecodingError when `data` does not match the operation's selections.
template <graphql::GraphQLOperation Operation>
void checkAnswer(const nlohmann::json& data) {
  (void)graphql::executeAnswer<Operation>(data);
}

// The request that carries `operation`: the body the operation model writes,
// with the client named in its extensions, and the operation's selections as
// the check of its answers.
template <graphql::GraphQLOperation Operation>
GraphQLRequest graphQLRequest(const Operation& operation) {
  const auto variables = operation.variables();
  return {Operation::operationKind == graphql::OperationKind::mutation
              ? GraphQLOperationType::mutation
              : GraphQLOperationType::query,
          std::string(Operation::operationName),
          graphql::requestBody(operation, GraphQLClient::extensions()),
          GraphQLStore::recordKey(Operation::operationName, variables), &checkAnswer<Operation>};
}

// Every call's own settings: no time-out of the app's (the URL session's
// apply), and results offered to the store only for a persisted query.
template <graphql::GraphQLOperation Operation>
GraphQLRequestSettings requestSettings() {
  GraphQLRequestSettings settings;
  settings.writeResultsToStore = PersistedOperation<Operation>::value;
  return settings;
}

// One answer from the server; the store is not read.
template <graphql::GraphQLOperation Query>
asio::awaitable<GraphQLResult<Query>> fetchFromServer(GraphQLClient& client, const Query& query) {
  GraphQLResponse response = co_await client.fetch(graphQLRequest(query), requestSettings<Query>());
  co_return GraphQLResult<Query>::of(std::move(response));
}

// The store's answer when it holds one, then the server's, each handed to
// `onResult` (a callable taking a GraphQLResult<Query> and returning an
// awaitable) before the next is looked for.
template <graphql::GraphQLOperation Query, class OnResult>
asio::awaitable<void> fetchStoreThenServer(GraphQLClient& client, const Query& query,
                                           OnResult& onResult) {
  GraphQLClient::ResponseHandler handler =
      [&onResult](GraphQLResponse response) -> asio::awaitable<void> {
    co_await onResult(GraphQLResult<Query>::of(std::move(response)));
  };
  co_await client.fetch(graphQLRequest(query), GraphQLStorePolicy::storeThenServer,
                        requestSettings<Query>(), std::move(handler));
}

template <graphql::GraphQLOperation Mutation>
asio::awaitable<GraphQLResult<Mutation>> perform(GraphQLClient& client, const Mutation& mutation) {
  GraphQLResponse response =
      co_await client.perform(graphQLRequest(mutation), requestSettings<Mutation>());
  co_return GraphQLResult<Mutation>::of(std::move(response));
}

}  // namespace kavori
