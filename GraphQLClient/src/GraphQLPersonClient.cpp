#include "GraphQLClient/GraphQLPersonClient.hpp"

#include <exception>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "AppFoundation/Log.hpp"
#include "AppFoundation/TaskTeardown.hpp"
#include "GraphQLClient/AnswerMapping.hpp"
#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/OperationSending.hpp"
#include "GraphQLClient/ResultMapping.hpp"

namespace kavori {

using GraphQLSchema::DevicePasskeysQuery;
using GraphQLSchema::MeQuery;

namespace {

// How one stream reads its query.
struct StreamReading {
  std::string_view label;
  bool strict = false;
  // Report a completed sync after a server answer (the person query).
  bool marksSync = false;
  // Whether a torn-down task ends the stream normally or with a cancellation.
  bool teardownEndsNormally = false;
};

// One task per stream: the store's answer, then the server's, each mapped and
// yielded; the stream ends normally only after the server's answer.
template <class Query, class Value, class Transform>
AsyncStream<Value> streamAnswers(const KavoriGraphQL& facade, const Executor& core, Query query,
                                 StreamReading reading, Transform transform) {
  auto made = AsyncStream<Value>::make(StreamBuffering::unbounded());
  AsyncStream<Value> stream = made.first;
  const typename AsyncStream<Value>::Continuation continuation = made.second;

  auto body = [graphQL = facade, query = std::move(query), reading,
               transform = std::move(transform), continuation]() -> asio::awaitable<void> {
    std::exception_ptr failure;
    try {
      co_await graphQL.cache().expireIfStale();
      // One attempt, which the recovery may run a second time.
      auto attempt = [&]() -> asio::awaitable<void> {
        bool serverAnswered = false;
        auto onResult = [&](GraphQLResult<Query> result) -> asio::awaitable<void> {
          const bool cancelled = co_await isCancelled();
          if (cancelled) throw CancellationError();
          const auto data = mapOperationResult(std::move(result.data), result.errors, reading.label,
                                               reading.strict);
          const bool fromServer = result.source == GraphQLResponseSource::server;
          if (reading.marksSync && fromServer) graphQL.cache().markSyncedIfCurrent();
          continuation.yield(transform(data));
          if (fromServer) serverAnswered = true;
        };
        co_await fetchStoreThenServer(graphQL.client(), query, onResult);
        if (serverAnswered) co_return;
        const bool cancelled = co_await isCancelled();
        if (cancelled) throw CancellationError();
        Log::logger("graphql").error("{} network answered nothing after the cache paint",
                                     {pub(reading.label)});
        throw GraphQLClientError::missingData();
      };
      auto recovered = [&]() -> asio::awaitable<void> {
        co_await graphQL.withAuthRecovery(attempt);
      };
      co_await graphQL.cache().withFenceGeneration(std::move(recovered));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      continuation.finish();
    } else if (isTaskTeardown(failure)) {
      continuation.finish(
          reading.teardownEndsNormally ? nullptr : std::make_exception_ptr(CancellationError()));
    } else {
      continuation.finish(mapTransportFailure(failure, reading.label));
    }
  };

  const Task<void> task = Task<void>::spawn(core, std::move(body));
  // Whoever ends the stream first, the task stops with it.
  continuation.onTermination([task](StreamTermination) { task.cancel(); });
  return stream;
}

// One answer from the server under the fence scope and the recovery, mapped
// strictly; every failure leaves through mapTransportFailure under `label`.
template <class Query>
asio::awaitable<typename Query::Data> fetchServerAnswer(const KavoriGraphQL& graphQL, Query query,
                                                        std::string_view label, bool marksSync) {
  using Data = typename Query::Data;
  std::optional<Data> data;
  try {
    auto fetch = [&]() -> asio::awaitable<Data> {
      auto send = [&]() -> asio::awaitable<GraphQLResult<Query>> {
        co_return co_await fetchFromServer(graphQL.client(), query);
      };
      GraphQLResult<Query> result = co_await graphQL.withAuthRecovery(std::move(send));
      co_await checkCancellation();
      Data mapped = mapOperationResult(std::move(result.data), result.errors, label, true);
      if (marksSync && result.source == GraphQLResponseSource::server) {
        graphQL.cache().markSyncedIfCurrent();
      }
      co_return mapped;
    };
    data.emplace(co_await graphQL.cache().withFenceGeneration(std::move(fetch)));
  } catch (...) {
    std::rethrow_exception(mapTransportFailure(std::current_exception(), label));
  }
  co_return std::move(*data);
}

}  // namespace

AsyncStream<Person> GraphQLPersonClient::me() {
  return streamAnswers<MeQuery, Person>(graphQL_, core_, MeQuery(), {"Me query", false, true, true},
                                        &personFromMeAnswer);
}

AsyncStream<PasskeyListing> GraphQLPersonClient::devicePasskeys(const std::string& deviceId) {
  auto listing = [deviceId](const DevicePasskeysQuery::Data& answer) {
    return passkeyListingFromAnswer(answer, deviceId);
  };
  return streamAnswers<DevicePasskeysQuery, PasskeyListing>(
      graphQL_, core_, DevicePasskeysQuery(deviceId), {"Device passkeys query", true, false, false},
      std::move(listing));
}

asio::awaitable<PersonAndListing> GraphQLPersonClient::personAndListing(
    const std::string& deviceId) {
  // The argument may not outlive the first suspension.
  const std::string device = deviceId;
  co_await graphQL_.cache().expireIfStale();
  const MeQuery::Data meAnswer =
      co_await fetchServerAnswer(graphQL_, MeQuery(), "Passkey membership", true);
  Person person = personFromMeAnswer(meAnswer);

  co_await graphQL_.cache().expireIfStale();
  const DevicePasskeysQuery::Data passkeysAnswer = co_await fetchServerAnswer(
      graphQL_, DevicePasskeysQuery(device), "Passkey reconciliation", false);

  // The listing must have been read for this person and exactly their
  // Orbadges; otherwise the two answers do not belong together.
  const auto me = passkeysAnswer.me();
  std::unordered_set<std::string> listed;
  for (const auto& orbadge : me.orbadges()) listed.insert(orbadge.id());
  std::unordered_set<std::string> held;
  for (const auto& orbadge : person.orbadges()) held.insert(orbadge.id());
  if (me.id() != person.id() || listed != held) throw GraphQLClientError::missingData();

  PasskeyListing listing = passkeyListingFromAnswer(passkeysAnswer, device);
  co_return PersonAndListing{std::move(person), std::move(listing)};
}

}  // namespace kavori
