#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CurlHTTPClient.hpp"
#include "platform/Error.hpp"
#include "platform/GraphQLClient.hpp"
#include "platform/GraphQLFetchError.hpp"
#include "testing/Async.hpp"
#include "testing/RecordingHTTPClient.hpp"
#include "testing/TestHTTPServer.hpp"

namespace kavori {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using Data = nlohmann::json;
using testing::runAsync;
using testing::TestHTTPServer;
using testing::TestReply;

// Adds a field on the way out and notes both passes in a shared log.
class NotingInterceptor final : public HTTPInterceptor {
 public:
  NotingInterceptor(std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {}

  asio::awaitable<HTTPResponse> intercept(HTTPRequest request, HTTPChainRest rest) override {
    log_.push_back(name_ + " out");
    request.setHeader("X-" + name_, name_);
    HTTPResponse response = co_await rest.proceed(std::move(request));
    log_.push_back(name_ + " back");
    co_return response;
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

// Counts store reads and writes, passing them to the client's own.
class CountingCache final : public GraphQLCacheInterceptor {
 public:
  CountingCache(std::unique_ptr<GraphQLCacheInterceptor> base, int& reads, int& writes)
      : base_(std::move(base)), reads_(reads), writes_(writes) {}
  std::optional<Data> read(const GraphQLRequest& request) override {
    ++reads_;
    return base_->read(request);
  }
  void write(const GraphQLRequest& request, const Data& data) override {
    ++writes_;
    base_->write(request, data);
  }

 private:
  std::unique_ptr<GraphQLCacheInterceptor> base_;
  int& reads_;
  int& writes_;
};

class Provider final : public GraphQLInterceptorProvider {
 public:
  std::unique_ptr<GraphQLCacheInterceptor> cacheInterceptor(
      std::unique_ptr<GraphQLCacheInterceptor> standard) override {
    return std::make_unique<CountingCache>(std::move(standard), reads, writes);
  }
  std::vector<std::unique_ptr<HTTPInterceptor>> httpInterceptors(const GraphQLRequest&) override {
    ++chainsMade;
    std::vector<std::unique_ptr<HTTPInterceptor>> list;
    for (const auto& name : names) list.push_back(std::make_unique<NotingInterceptor>(name, log));
    return list;
  }

  std::vector<std::string> names;
  std::vector<std::string> log;
  int chainsMade = 0;
  int reads = 0;
  int writes = 0;
};

// A request as the operation model would make it.
GraphQLRequest request(GraphQLOperationType type, std::string name, std::string document,
                       std::optional<json> variables) {
  json body = {{"operationName", name}, {"query", std::move(document)}};
  if (variables) body["variables"] = *variables;
  body["extensions"] = GraphQLClient::extensions();
  const std::string key = GraphQLStore::recordKey(name, variables);
  return {type, std::move(name), body.dump(), key};
}
GraphQLRequest meQuery() {
  return request(GraphQLOperationType::query, "Me", "query Me { me { __typename id } }",
                 std::nullopt);
}
GraphQLRequest devicePasskeys(std::string deviceId) {
  return request(GraphQLOperationType::query, "DevicePasskeys",
                 "query DevicePasskeys($deviceId: ID!) { me { __typename id } }",
                 json{{"deviceId", std::move(deviceId)}});
}
GraphQLRequest markSeen() {
  return request(GraphQLOperationType::mutation, "MarkDeviceSeen",
                 "mutation MarkDeviceSeen($input: MarkDeviceSeenInput!) { markDeviceSeen(input: "
                 "$input) { __typename } }",
                 json{{"input", {{"deviceId", "d1"}}}});
}

const std::string meAnswer = R"({"data":{"me":{"__typename":"Person","id":"p1"}}})";

class GraphQLClientTest : public ::testing::Test {
 protected:
  GraphQLClient makeClient(std::shared_ptr<HTTPClient> session) {
    return GraphQLClient(std::move(session), server.url("/graphql/"), provider, store);
  }

  asio::io_context io;
  std::optional<WorkerPool> pool{std::in_place, 2};
  std::shared_ptr<CurlHTTPClient> curl = std::make_shared<CurlHTTPClient>(*pool);
  TestHTTPServer server;
  std::shared_ptr<Provider> provider = std::make_shared<Provider>();
  std::shared_ptr<InMemoryGraphQLRecordSet> records = std::make_shared<InMemoryGraphQLRecordSet>();
  std::shared_ptr<GraphQLStore> store = std::make_shared<GraphQLStore>(records);
  GraphQLClient client = makeClient(curl);
};

TEST_F(GraphQLClientTest, PostsOneJSONBodyThroughTheChainInListOrder) {
  provider->names = {"Outer", "Middle", "Inner"};
  server.enqueue(TestReply::json(200, R"({"data":{"markDeviceSeen":{"__typename":"P"}}})"));
  const GraphQLResponse response = runAsync(io, client.perform(markSeen(), {}));

  EXPECT_EQ(provider->log, (std::vector<std::string>{"Outer out", "Middle out", "Inner out",
                                                     "Inner back", "Middle back", "Outer back"}));
  EXPECT_EQ(response.data, Data::parse(R"({"markDeviceSeen":{"__typename":"P"}})"));
  EXPECT_TRUE(response.errors.empty());
  EXPECT_EQ(response.source, GraphQLResponseSource::server);

  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/graphql/");
  EXPECT_EQ(received[0].header("Content-Type"), "application/json");
  EXPECT_EQ(received[0].header("Accept"), "application/graphql-response+json, application/json");
  std::vector<std::string> ours;
  for (const auto& [name, value] : received[0].headers) {
    if (name.starts_with("X-")) ours.push_back(name);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"X-Outer", "X-Middle", "X-Inner"}));

  EXPECT_EQ(received[0].body, markSeen().body) << "the body byte for byte";
  EXPECT_EQ(GraphQLClient::extensions().dump(),
            R"({"clientLibrary":{"name":"kavori-platform-graphql","version":"1.0"}})");
}

TEST_F(GraphQLClientTest, EveryRequestGetsAChainOfItsOwnAndTheSessionsTimeOutUnlessItSetsOne) {
  const auto recorder = std::make_shared<testing::RecordingHTTPClient>();
  recorder->enqueue(HTTPResponse{200, {}, bytesOf(meAnswer)});
  recorder->enqueue(HTTPResponse{200, {}, bytesOf(meAnswer)});
  GraphQLClient recorded = makeClient(recorder);
  runAsync(io, recorded.fetch(meQuery(), {}));
  GraphQLRequestSettings settings;
  settings.timeout = 5;
  runAsync(io, recorded.fetch(meQuery(), settings));

  EXPECT_EQ(provider->chainsMade, 2);
  const auto sent = recorder->requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].timeout, HTTPRequest::defaultTimeout);
  EXPECT_EQ(HTTPRequest::defaultTimeout, 60);
  EXPECT_EQ(sent[1].timeout, 5);
}

TEST_F(GraphQLClientTest, AnswersAreReadAsGraphQLAnswersWhateverTheirStatus) {
  struct Row {
    std::string body;
    std::optional<GraphQLFetchErrorCase> failure;
    bool hasData = false;
    std::size_t errors = 0;
  };
  const std::vector<Row> rows = {
      {"", GraphQLFetchErrorCase::noResult},
      {"not json", GraphQLFetchErrorCase::malformedResponse},
      {"[]", GraphQLFetchErrorCase::malformedResponse},
      {R"({"data":5})", GraphQLFetchErrorCase::malformedResponse},
      {R"({"data":{},"errors":{"message":"x"}})", GraphQLFetchErrorCase::malformedResponse},
      {"{}"},
      {R"({"data":null,"errors":null})"},
      {R"({"data":{},"errors":[]})", std::nullopt, true},
      {R"({"errors":[{"message":"a"},{"message":"b"}]})", std::nullopt, false, 2},
  };
  for (const auto& row : rows) {
    server.enqueue(TestReply::json(500, row.body));
    try {
      const GraphQLResponse response = runAsync(io, client.fetch(meQuery(), {}));
      EXPECT_FALSE(row.failure) << row.body;
      EXPECT_EQ(response.data.has_value(), row.hasData) << row.body;
      EXPECT_EQ(response.errors.size(), row.errors) << row.body;
    } catch (const GraphQLFetchError& error) {
      EXPECT_EQ(std::optional(error.kind()), row.failure) << row.body;
    }
  }
}

TEST(GraphQLErrorTest, ReadsOnlyWhatHasTheExpectedKind) {
  const GraphQLError full(Data::parse(
      R"({"message":"m","path":["me",0,true,1.5,"id"],"extensions":{"code":"FORBIDDEN"}})"));
  EXPECT_EQ(full.message(), "m");
  EXPECT_EQ(full.path(), (std::vector<GraphQLError::PathComponent>{"me", std::int64_t{0}, "id"}));
  EXPECT_EQ(full.code(), "FORBIDDEN");

  const GraphQLError odd(Data::parse(R"({"message":7,"path":"me","extensions":{"code":3}})"));
  EXPECT_EQ(odd.message(), std::nullopt);
  EXPECT_TRUE(odd.path().empty());
  EXPECT_EQ(odd.code(), std::nullopt);

  const GraphQLError notAnObject(Data("text"));
  EXPECT_EQ(notAnObject.message(), std::nullopt);
  EXPECT_EQ(notAnObject.code(), std::nullopt);
}

TEST_F(GraphQLClientTest, StoreFirstGivesTheStoredAnswerThenTheServersAndWritesOnlyQueriesThatAsk) {
  GraphQLRequestSettings writing;
  writing.writeResultsToStore = true;
  server.enqueue(TestReply::json(200, meAnswer));
  runAsync(io, client.fetch(meQuery(), writing));
  EXPECT_EQ(store->read(meQuery()), Data::parse(meAnswer)["data"]);

  server.enqueue(TestReply::json(200, R"({"data":{"me":{"__typename":"Person","id":"p2"}}})"));
  std::vector<GraphQLResponse> answers;
  auto collect = [&answers](GraphQLResponse response) -> asio::awaitable<void> {
    answers.push_back(std::move(response));
    co_return;
  };
  runAsync(io, client.fetch(meQuery(), GraphQLStorePolicy::storeThenServer, {}, collect));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].source, GraphQLResponseSource::store);
  EXPECT_EQ(answers[0].data->at("me").at("id"), "p1");
  EXPECT_EQ(answers[1].source, GraphQLResponseSource::server);
  EXPECT_EQ(answers[1].data->at("me").at("id"), "p2");
  EXPECT_EQ(store->read(meQuery())->at("me").at("id"), "p1") << "this fetch did not ask to write";

  // Server only never reads; a mutation is never written, even when asked.
  const int readsBefore = provider->reads;
  answers.clear();
  server.enqueue(TestReply::json(200, meAnswer));
  runAsync(io, client.fetch(meQuery(), GraphQLStorePolicy::serverOnly, {}, collect));
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_EQ(provider->reads, readsBefore);
  server.enqueue(TestReply::json(200, R"({"data":{"markDeviceSeen":{}}})"));
  const int writesBefore = provider->writes;
  runAsync(io, client.perform(markSeen(), writing));
  EXPECT_EQ(provider->writes, writesBefore);
  EXPECT_FALSE(store->read(markSeen()));
}

TEST_F(GraphQLClientTest, AStoreWithoutAnAnswerGivesOnlyTheServers) {
  server.enqueue(TestReply::json(200, meAnswer));
  int answers = 0;
  auto count = [&answers](GraphQLResponse response) -> asio::awaitable<void> {
    EXPECT_EQ(response.source, GraphQLResponseSource::server);
    ++answers;
    co_return;
  };
  runAsync(io, client.fetch(meQuery(), GraphQLStorePolicy::storeThenServer, {}, count));
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(provider->reads, 1);
}

TEST(GraphQLStoreTest, KeysRecordsByOperationAndVariables) {
  EXPECT_EQ(GraphQLStore::recordKey("Me", std::nullopt), "Me");
  EXPECT_EQ(GraphQLStore::recordKey("DevicePasskeys", json{{"deviceId", "d1"}}),
            R"(DevicePasskeys({"deviceId":"d1"}))");

  const auto records = std::make_shared<InMemoryGraphQLRecordSet>();
  const GraphQLStore store(records);
  store.write(devicePasskeys("d1"), Data{{"n", 1}});
  EXPECT_EQ(store.read(devicePasskeys("d1")), (Data{{"n", 1}}));
  EXPECT_EQ(store.read(devicePasskeys("d2")), std::nullopt);

  EXPECT_EQ(records->merge({{"a", Data{{"x", 1}}}, {"b", Data{{"x", 2}}}}),
            (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(records->merge({{"a", Data{{"x", 1}}}, {"b", Data{{"x", 3}}}}),
            (std::set<std::string>{"b"}))
      << "an unchanged record is no change";
  records->removeMatching("DevicePasskeys");
  EXPECT_EQ(store.read(devicePasskeys("d1")), std::nullopt);
  records->remove("a");
  EXPECT_EQ(records->load({"a", "b"}).size(), 1u);
  records->removeAll();
  EXPECT_TRUE(records->load({"b"}).empty());
}

TEST_F(GraphQLClientTest, AServerThatNeverAnswersFailsTheRequestAsTimedOut) {
  TestReply silent;
  silent.delay = 60s;  // cut short when the server goes
  server.enqueue(silent);
  GraphQLRequestSettings settings;
  settings.timeout = 0.2;
  try {
    runAsync(io, client.fetch(meQuery(), settings), 10s);
    ADD_FAILURE() << "no failure";
  } catch (const URLError& error) {
    EXPECT_EQ(error.code(), URLError::timedOut);
  }
}

TEST_F(GraphQLClientTest, CancellingTheCallerAbortsTheTransfer) {
  TestReply silent;
  silent.delay = 60s;
  server.enqueue(silent);
  auto task =
      Task<GraphQLResponse>::spawn(io.get_executor(), [this]() -> asio::awaitable<GraphQLResponse> {
        GraphQLRequestSettings settings;
        co_return co_await client.fetch(meQuery(), std::move(settings));
      });
  testing::drain(io);
  ASSERT_TRUE(server.waitForRequests(1));
  task.cancel();
  // Well inside the minute the server would keep the caller waiting.
  EXPECT_THROW(runAsync(io, task.value(), 10s), CancellationError);
}

TEST_F(GraphQLClientTest, FailuresOfTheSessionPassThroughUnchanged) {
  const auto recorder = std::make_shared<testing::RecordingHTTPClient>();
  recorder->enqueueFailure(std::make_exception_ptr(URLError(URLError::notConnectedToInternet)));
  GraphQLClient recorded = makeClient(recorder);
  try {
    runAsync(io, recorded.fetch(meQuery(), {}));
    ADD_FAILURE() << "no failure";
  } catch (const URLError& error) {
    EXPECT_EQ(error.code(), URLError::notConnectedToInternet);
  }
  EXPECT_EQ(provider->log.size(), 0u);
}

}  // namespace
}  // namespace kavori
