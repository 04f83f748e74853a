#pragma once

#include <asio/awaitable.hpp>

#include <exception>
#include <optional>
#include <string_view>

#include "GraphQLClient/KavoriGraphQL.hpp"
#include "GraphQLClient/OperationSending.hpp"
#include "GraphQLClient/ResultMapping.hpp"
#include "platform/Async.hpp"

namespace kavori {

// What every mutation does before its payload is read: performs it inside
// the recovery from a 401, checks for cancellation and maps the answer
// without strictness; every failure on the way leaves through
// mapTransportFailure under `label` (a cancellation as a fresh one, a
// GraphQLClientError as it is).
template <graphql::GraphQLOperation Mutation>
asio::awaitable<typename Mutation::Data> performMutation(const KavoriGraphQL& graphQL,
                                                         Mutation mutation,
                                                         std::string_view label) {
  std::optional<GraphQLResult<Mutation>> result;
  try {
    auto send = [&graphQL, &mutation]() -> asio::awaitable<GraphQLResult<Mutation>> {
      co_return co_await perform(graphQL.client(), mutation);
    };
    result.emplace(co_await graphQL.withAuthRecovery(std::move(send)));
    co_await checkCancellation();
    co_return mapOperationResult(std::move(result->data), result->errors, label, false);
  } catch (...) {
    std::rethrow_exception(mapTransportFailure(std::current_exception(), label));
  }
}

}  // namespace kavori
