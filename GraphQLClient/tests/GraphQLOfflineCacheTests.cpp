#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "GraphQLClient/TolerantCacheInterceptor.hpp"
#include "GraphQLFixture.hpp"

namespace kavori {
namespace {

using json = nlohmann::ordered_json;

GraphQLRequest meQuery() {
  return {GraphQLOperationType::query, "Me", "query Me { me { __typename id } }", std::nullopt};
}
const json meData = json::parse(R"({"me":{"__typename":"Person","id":"p1"}})");

class GraphQLOfflineCacheTest : public GraphQLTest {
 protected:
  // The context the fence scope binds, read from inside it.
  GraphQLRequestContext scopedContext() {
    std::optional<GraphQLRequestContext> seen;
    auto look = [&seen](const GraphQLRequestContext& context) -> asio::awaitable<void> {
      seen = context;
      co_return;
    };
    run(cache->withFenceGeneration(look));
    return seen.value();
  }
};

TEST_F(GraphQLOfflineCacheTest, WithItsFenceClosedTheStoreKeepsNothing) {
  const GraphQLRequestContext context = scopedContext();
  EXPECT_EQ(context.fenceGeneration, std::nullopt);
  EXPECT_EQ(cache->fenceContext().fenceGeneration, std::nullopt) << "outside the scope as well";

  EXPECT_TRUE(cache->store()->records()->merge({{"Me", meData}}, context).empty());
  EXPECT_TRUE(cache->store()->records()->merge({{"Me", meData}}, {0}).empty())
      << "a generation is no pass while the fence is closed";
  EXPECT_TRUE(cache->store()->records()->load({"Me"}).empty());
  EXPECT_EQ(cache->store()->read(meQuery()), std::nullopt);

  run(cache->expireIfStale());
  cache->markSyncedIfCurrent(context);
  EXPECT_EQ(cache->lastSync(), std::nullopt);
}

TEST_F(GraphQLOfflineCacheTest, TwoStoreFirstFetchesAreBothAnsweredByTheServer) {
  GraphQLRequestSettings settings;
  settings.writeResultsToStore = true;
  settings.context = scopedContext();
  for (int round = 0; round < 2; ++round) {
    recorder->enqueue(HTTPResponse{200, {}, bytesOf(json{{"data", meData}}.dump())});
    std::vector<GraphQLResponseSource> sources;
    auto collect = [&sources](GraphQLResponse response) -> asio::awaitable<void> {
      sources.push_back(response.source);
      co_return;
    };
    run(recorded.client().fetch(meQuery(), GraphQLStorePolicy::storeThenServer, settings, collect));
    EXPECT_EQ(sources, std::vector{GraphQLResponseSource::server}) << round;
  }
  EXPECT_EQ(recorder->requests().size(), 2u);
}

TEST_F(GraphQLOfflineCacheTest, AnOpenFenceKeepsOnlyWritesOfItsOwnGeneration) {
  // Nothing in the app opens the fence; the check behind it still holds.
  cache->open();
  const GraphQLRequestContext before = scopedContext();
  ASSERT_TRUE(before.fenceGeneration);
  cache->store()->write(meQuery(), meData, before);
  EXPECT_EQ(cache->store()->read(meQuery()), meData);
  cache->markSyncedIfCurrent(before);
  EXPECT_EQ(cache->lastSync(), clock->now());

  // Work that began before a close writes nothing afterwards, even once the
  // fence is open again.
  cache->close();
  cache->open();
  cache->store()->write(meQuery(), json{{"me", nullptr}}, before);
  EXPECT_EQ(cache->store()->read(meQuery()), meData);

  const GraphQLRequestContext now = scopedContext();
  run(cache->clear());
  EXPECT_EQ(cache->store()->read(meQuery()), std::nullopt);
  EXPECT_EQ(cache->lastSync(), std::nullopt);
  cache->store()->write(meQuery(), meData, now);
  EXPECT_EQ(cache->store()->read(meQuery()), std::nullopt) << "begun before the clear";
}

// A cache interceptor whose every operation fails.
class BrokenCache final : public GraphQLCacheInterceptor {
 public:
  std::optional<json> read(const GraphQLRequest&) override { throw std::length_error("read"); }
  void write(const GraphQLRequest&, const json&, const GraphQLRequestContext&) override {
    throw std::bad_alloc();
  }
};

TEST_F(GraphQLOfflineCacheTest, AFailingStoreNeitherFailsTheRequestNorWithholdsTheAnswer) {
  TolerantCacheInterceptor tolerant(std::make_unique<BrokenCache>());
  EXPECT_EQ(tolerant.read(meQuery()), std::nullopt);
  EXPECT_NO_THROW(tolerant.write(meQuery(), meData, {}));
  EXPECT_EQ(
      graphQLLines(),
      (std::vector<std::pair<LogLevel, std::string>>{
          {LogLevel::error, "cache read failed (length_error) — treating as a miss"},
          {LogLevel::error, "cache write failed (bad_alloc) — response delivered uncached"}}));
}

}  // namespace
}  // namespace kavori
