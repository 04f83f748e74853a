#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Answers.hpp"
#include "GraphQLClient/GraphQLPersonClient.hpp"
#include "GraphQLClient/OperationSending.hpp"
#include "GraphQLClient/TolerantCacheInterceptor.hpp"
#include "GraphQLFixture.hpp"

namespace kavori {
namespace {

using json = nlohmann::json;

GraphQLRequest meQuery() {
  return graphQLRequest(GraphQLSchema::MeQuery());
}
const json meData = json::parse(R"({"me":{"__typename":"Person","id":"p1"}})");

class GraphQLOfflineCacheTest : public GraphQLTest {
 protected:
  using Generation = std::optional<SessionFence::Generation>;

  // The generation the fence scope binds, read from inside it.
  Generation scopedGeneration() {
    Generation seen = 99;
    auto look = [&seen]() -> asio::awaitable<void> {
      seen = GraphQLOfflineCache::fenceGeneration().get();
      co_return;
    };
    run(cache->withFenceGeneration(std::move(look)));
    return seen;
  }

  // Writes Me's data under a given binding of the task-local.
  bool writesUnder(Generation generation) {
    auto write = [this]() -> asio::awaitable<bool> {
      co_return !cache->store()->records()->merge({{"Me", meData}}).empty();
    };
    return run(GraphQLOfflineCache::fenceGeneration().withValue(generation, std::move(write)));
  }
};

TEST_F(GraphQLOfflineCacheTest, WithItsFenceClosedTheStoreKeepsNothing) {
  EXPECT_EQ(scopedGeneration(), std::nullopt);
  EXPECT_EQ(GraphQLOfflineCache::fenceGeneration().get(), std::nullopt)
      << "outside the scope as well";

  EXPECT_FALSE(writesUnder(std::nullopt));
  EXPECT_FALSE(writesUnder(0)) << "a generation is no pass while the fence is closed";
  EXPECT_TRUE(cache->store()->records()->merge({{"Me", meData}}).empty());
  EXPECT_TRUE(cache->store()->records()->load({"Me"}).empty());
  EXPECT_EQ(cache->store()->read(meQuery()), std::nullopt);

  run(cache->expireIfStale());
  cache->markSyncedIfCurrent();
  EXPECT_EQ(cache->lastSync(), std::nullopt);
}

TEST_F(GraphQLOfflineCacheTest, TwoStoreFirstFetchesAreBothAnsweredByTheServer) {
  GraphQLRequestSettings settings;
  settings.writeResultsToStore = true;
  for (int round = 0; round < 2; ++round) {
    recorder->enqueue(HTTPResponse{200, {}, bytesOf(json{{"data", meData}}.dump())});
    std::vector<GraphQLResponseSource> sources;
    auto fetch = [&]() -> asio::awaitable<void> {
      auto collect = [&sources](GraphQLResponse response) -> asio::awaitable<void> {
        sources.push_back(response.source);
        co_return;
      };
      co_await recorded.client().fetch(meQuery(), GraphQLStorePolicy::storeThenServer, settings,
                                       collect);
    };
    run(cache->withFenceGeneration(std::move(fetch)));
    EXPECT_EQ(sources, std::vector{GraphQLResponseSource::server}) << round;
  }
  EXPECT_EQ(recorder->requests().size(), 2u);
}

TEST_F(GraphQLOfflineCacheTest, AnOpenFenceKeepsOnlyWritesOfItsOwnGeneration) {
  // Nothing in the app opens the fence; the check behind it still holds.
  cache->open();
  const Generation generation = scopedGeneration();
  ASSERT_TRUE(generation);
  EXPECT_TRUE(writesUnder(generation));
  EXPECT_EQ(cache->store()->read(meQuery()), meData);
  auto sync = [this]() -> asio::awaitable<void> {
    cache->markSyncedIfCurrent();
    co_return;
  };
  run(cache->withFenceGeneration(std::move(sync)));
  EXPECT_EQ(cache->lastSync(), clock->now());

  // Work that began before a close writes nothing when it finishes, even
  // with the fence open again: the write is judged when it is made.
  std::vector<bool> written;
  auto slow = [&]() -> asio::awaitable<void> {
    co_await clock->sleep(1);
    written.push_back(!cache->store()->records()->merge({{"Late", meData}}).empty());
  };
  auto work = Task<void>::spawn(io.get_executor(), [&]() -> asio::awaitable<void> {
    co_await cache->withFenceGeneration(std::move(slow));
  });
  testing::drain(io);
  cache->close();
  cache->open();
  clock->advance(1);
  run(work.value());
  EXPECT_EQ(written, std::vector{false});

  const Generation beforeClear = scopedGeneration();
  run(cache->clear());
  EXPECT_EQ(cache->store()->read(meQuery()), std::nullopt);
  EXPECT_EQ(cache->lastSync(), std::nullopt);
  EXPECT_FALSE(writesUnder(beforeClear)) << "begun before the clear";
  EXPECT_TRUE(writesUnder(scopedGeneration()));
}

TEST_F(GraphQLOfflineCacheTest, TheGenerationReachesAWriteMadeAfterTheURLSessionsThreadHop) {
  cache->open();
  const json answer = answers::me("p-1");
  server.enqueue(testing::TestReply::json(200, answer.dump()));
  auto fetch = [this]() -> asio::awaitable<void> {
    GraphQLRequestSettings settings;
    settings.writeResultsToStore = true;
    co_await graphQL.client().fetch(meQuery(), settings);
  };
  run(cache->withFenceGeneration(std::move(fetch)));
  EXPECT_EQ(cache->store()->read(meQuery()), answer["data"]);
}

TEST_F(GraphQLOfflineCacheTest, WithTheFenceOpenOnlyAnAnswerThatPassedItsCheckIsKept) {
  cache->open();
  json withAFieldError = answers::me("p-1");
  withAFieldError["errors"] = {{{"message", "partial"}, {"path", {"me", "orbadges", 0}}}};
  const struct {
    const char* name;
    json answer;
    bool kept;
  } cases[] = {
      {"a whole answer", answers::me("p-1"), true},
      // The person's stream uses this one (errors below the root are not
      // strict there), but it is no answer to keep.
      {"an answer with a field error", withAFieldError, false},
      {"data that does not match the selections", json{{"data", meData}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(cache->clear());
    server.enqueue(testing::TestReply::json(200, c.answer.dump()));
    auto fetch = [this]() -> asio::awaitable<void> {
      GraphQLRequestSettings settings;
      settings.writeResultsToStore = true;
      co_await graphQL.client().fetch(meQuery(), settings);
    };
    run(cache->withFenceGeneration(std::move(fetch)));
    EXPECT_EQ(cache->store()->read(meQuery()).has_value(), c.kept);
  }
}

TEST_F(GraphQLOfflineCacheTest, AStoredAnswerThatFailsItsCheckIsAMiss) {
  cache->open();
  ASSERT_TRUE(writesUnder(scopedGeneration()));  // data of another shape under Me's key
  server.enqueue(testing::TestReply::json(200, answers::me("p-1").dump()));

  GraphQLPersonClient people(graphQL, io.get_executor());
  const AsyncStream<Person> stream = people.me();
  std::vector<std::string> seen;
  auto read = [&]() -> asio::awaitable<void> {
    for (;;) {
      const std::optional<Person> person = co_await stream.next();
      if (!person) co_return;
      seen.push_back(person->id());
    }
  };
  run(read());
  EXPECT_EQ(seen, std::vector<std::string>{"p-1"}) << "the server's answer, and only it";
  EXPECT_EQ(graphQLLines(),
            (std::vector<std::pair<LogLevel, std::string>>{
                {LogLevel::error, "cache read failed (DecodingError) — treating as a miss"}}));
}

// A cache interceptor whose every operation fails.
class BrokenCache final : public GraphQLCacheInterceptor {
 public:
  std::optional<json> read(const GraphQLRequest&) override { throw std::length_error("read"); }
  void write(const GraphQLRequest&, const json&) override { throw std::bad_alloc(); }
};

TEST_F(GraphQLOfflineCacheTest, AFailingStoreNeitherFailsTheRequestNorWithholdsTheAnswer) {
  TolerantCacheInterceptor tolerant(std::make_unique<BrokenCache>());
  EXPECT_EQ(tolerant.read(meQuery()), std::nullopt);
  EXPECT_NO_THROW(tolerant.write(meQuery(), meData));
  EXPECT_EQ(
      graphQLLines(),
      (std::vector<std::pair<LogLevel, std::string>>{
          {LogLevel::error, "cache read failed (length_error) — treating as a miss"},
          {LogLevel::error, "cache write failed (bad_alloc) — response delivered uncached"}}));
}

}  // namespace
}  // namespace kavori
