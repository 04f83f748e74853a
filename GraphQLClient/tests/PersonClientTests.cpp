#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Answers.hpp"
#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/GraphQLPersonClient.hpp"
#include "GraphQLFixture.hpp"

namespace kavori {
namespace {

using json = nlohmann::json;
using namespace answers;

// A URL session whose requests wait until their caller gives up on them.
class HangingHTTPClient final : public HTTPClient {
 public:
  asio::awaitable<HTTPResponse> send(HTTPRequest) override {
    ++sent;
    try {
      co_return co_await suspend<HTTPResponse>(
          [this](std::shared_ptr<Resumption<HTTPResponse>> call) { waiting_.push_back(call); },
          true);
    } catch (const CancellationError&) {
      ++abandoned;
      throw;
    }
  }
  int sent = 0;
  int abandoned = 0;

 private:
  std::vector<std::shared_ptr<Resumption<HTTPResponse>>> waiting_;
};

template <class T>
struct Read {
  std::vector<T> values;
  // "" for a normal end, else the failure's type (and case).
  std::string end;
};

template <class T>
asio::awaitable<Read<T>> readToTheEnd(AsyncStream<T> stream) {
  Read<T> read;
  for (;;) {
    std::optional<T> value;
    try {
      value = co_await stream.next();
    } catch (const GraphQLClientError& error) {
      read.end = "GraphQLClientError." + std::string(GraphQLClientError::caseName(error.kind()));
      break;
    } catch (const std::exception& error) {
      read.end = errorTypeName(error);
      break;
    }
    if (!value) break;
    read.values.push_back(std::move(*value));
  }
  co_return read;
}

json deepError(json answer, std::string path) {
  answer["errors"] = {{{"message", "partial"}, {"path", {"me", std::move(path), 0}}}};
  return answer;
}

class PersonClientTest : public GraphQLTest {
 protected:
  std::string outcomeOfPairing(const std::string& deviceId = "device-1") {
    try {
      run(client.personAndListing(deviceId));
      return "";
    } catch (const GraphQLClientError& error) {
      return "GraphQLClientError." + std::string(GraphQLClientError::caseName(error.kind()));
    } catch (const std::exception& error) {
      return errorTypeName(error);
    }
  }

  GraphQLPersonClient client{recorded, io.get_executor()};
};

TEST_F(PersonClientTest, EachStreamYieldsTheServersAnswerOnceAndEnds) {
  recorder->enqueue(jsonAnswer(me("p-1")));
  const auto people = run(readToTheEnd(client.me()));
  ASSERT_EQ(people.values.size(), 1u);
  EXPECT_EQ(people.values[0].id(), "p-1");
  EXPECT_EQ(people.end, "");

  recorder->enqueue(jsonAnswer(devicePasskeys("p-1", {listedOrbadge("o-1", {}, {"a.test"})})));
  const auto listings = run(readToTheEnd(client.devicePasskeys("device-1")));
  ASSERT_EQ(listings.values.size(), 1u);
  EXPECT_EQ(listings.values[0].deviceId(), "device-1");
  EXPECT_EQ(listings.values[0].wanted(), PasskeyListing::Slots{PasskeySlot("o-1", "a.test")});
  EXPECT_EQ(listings.end, "");
  EXPECT_EQ(variablesOf(recorder->requests().at(1)), json::parse(R"({"deviceId":"device-1"})"));
}

TEST_F(PersonClientTest, AFieldErrorSparesThePersonButFailsTheListing) {
  recorder->enqueue(jsonAnswer(deepError(me("p-1"), "orbadges")));
  const auto people = run(readToTheEnd(client.me()));
  EXPECT_EQ(people.values.size(), 1u);
  EXPECT_EQ(people.end, "");

  recorder->enqueue(jsonAnswer(deepError(devicePasskeys("p-1", {}), "orbadges")));
  const auto listings = run(readToTheEnd(client.devicePasskeys("device-1")));
  EXPECT_TRUE(listings.values.empty());
  EXPECT_EQ(listings.end, "GraphQLClientError.graphQL");
  EXPECT_EQ(
      graphQLLines(),
      (std::vector<std::pair<LogLevel, std::string>>{
          {LogLevel::error, "Me query returned 1 field-level error(s); returning mapped data"},
          {LogLevel::error, "Device passkeys query failed with 1 error(s): <private>"}}));
}

TEST_F(PersonClientTest, ATornDownFetchEndsThePersonStreamQuietlyAndTheListingStreamAsCancelled) {
  recorder->enqueueFailure(std::make_exception_ptr(URLError(URLError::cancelled)));
  const auto people = run(readToTheEnd(client.me()));
  EXPECT_TRUE(people.values.empty());
  EXPECT_EQ(people.end, "");

  recorder->enqueueFailure(std::make_exception_ptr(URLError(URLError::cancelled)));
  const auto listings = run(readToTheEnd(client.devicePasskeys("device-1")));
  EXPECT_TRUE(listings.values.empty());
  EXPECT_EQ(listings.end, "CancellationError");
  EXPECT_TRUE(graphQLLines().empty());

  recorder->enqueueFailure(std::make_exception_ptr(URLError(URLError::notConnectedToInternet)));
  EXPECT_EQ(run(readToTheEnd(client.me())).end, "GraphQLClientError.transport");
}

TEST_F(PersonClientTest, AStreamWhoseReaderStopsCancelsItsFetch) {
  const auto hanging = std::make_shared<HangingHTTPClient>();
  GraphQLPersonClient held(facade(hanging, *URL::parse("https://api.kavori.test/")),
                           io.get_executor());
  auto stream = held.me();
  auto reader = Task<std::optional<Person>>::spawn(
      io.get_executor(),
      [stream]() -> asio::awaitable<std::optional<Person>> { co_return co_await stream.next(); });
  testing::drain(io);
  ASSERT_EQ(hanging->sent, 1);
  reader.cancel();
  EXPECT_EQ(run(reader.value()), std::nullopt);
  testing::drain(io);
  EXPECT_EQ(hanging->abandoned, 1) << "the request was given up with the stream";
  EXPECT_TRUE(graphQLLines().empty());
}

TEST_F(PersonClientTest, AStreamRecoversFromARefusedTokenLikeAnyRequest) {
  recorder->enqueue({401, {{"WWW-Authenticate", R"(DPoP error="invalid_token")"}}, {}});
  recorder->enqueue(jsonAnswer(me("p-1")));
  const auto people = run(readToTheEnd(client.me()));
  EXPECT_EQ(people.values.size(), 1u);
  EXPECT_EQ(people.end, "");
  EXPECT_EQ(authorization->refreshCalls, 1);
}

TEST_F(PersonClientTest, PairsThePersonWithAListingReadForExactlyTheirOrbadges) {
  struct Row {
    std::string name;
    std::string listingPerson;
    std::vector<std::string> listed;
    std::string outcome;
  };
  const std::vector<Row> rows = {
      {"the same Orbadges in another order", "p-1", {"o-2", "o-1"}, ""},
      {"one listed twice", "p-1", {"o-1", "o-2", "o-1"}, ""},
      {"one Orbadge missing", "p-1", {"o-1"}, "GraphQLClientError.missingData"},
      {"one Orbadge more", "p-1", {"o-1", "o-2", "o-3"}, "GraphQLClientError.missingData"},
      {"one Orbadge swapped for another, as many as before",
       "p-1",
       {"o-1", "o-3"},
       "GraphQLClientError.missingData"},
      {"another person", "p-2", {"o-1", "o-2"}, "GraphQLClientError.missingData"},
  };
  for (const auto& row : rows) {
    recorder->enqueue(jsonAnswer(me("p-1", {orbadge("o-1"), orbadge("o-2")})));
    std::vector<json> listed;
    for (const auto& id : row.listed) listed.push_back(listedOrbadge(id, {}, {"a.test"}));
    recorder->enqueue(jsonAnswer(devicePasskeys(row.listingPerson, listed)));
    EXPECT_EQ(outcomeOfPairing(), row.outcome) << row.name;
  }
  EXPECT_TRUE(graphQLLines().empty()) << "a failed check logs nothing";

  recorder->enqueue(jsonAnswer(me("p-1", {orbadge("o-1")})));
  recorder->enqueue(
      jsonAnswer(devicePasskeys("p-1", {listedOrbadge("o-1", {passkey("pk", "a.test")})})));
  const PersonAndListing pair = run(client.personAndListing("device-9"));
  EXPECT_EQ(pair.person.id(), "p-1");
  EXPECT_EQ(pair.listing.deviceId(), "device-9");
  EXPECT_EQ(pair.listing.passkeys().size(), 1u);
}

TEST_F(PersonClientTest, APairingWhoseFirstReadFailsSendsNoSecond) {
  recorder->enqueue(jsonAnswer(json::object(), 502));
  EXPECT_EQ(outcomeOfPairing(), "GraphQLClientError.transport");
  EXPECT_EQ(recorder->requests().size(), 1u);

  // Both reads are strict: a field error fails the pairing.
  recorder->enqueue(jsonAnswer(deepError(me("p-1"), "orbadges")));
  EXPECT_EQ(outcomeOfPairing(), "GraphQLClientError.graphQL");
  recorder->enqueue(jsonAnswer(me("p-1")));
  recorder->enqueue(
      jsonAnswer(deepError(devicePasskeys("p-1", {listedOrbadge("o-1")}), "orbadges")));
  EXPECT_EQ(outcomeOfPairing(), "GraphQLClientError.graphQL");
  EXPECT_EQ(graphQLLines(),
            (std::vector<std::pair<LogLevel, std::string>>{
                {LogLevel::error, "Passkey membership HTTP 502"},
                {LogLevel::error, "Passkey membership failed with 1 error(s): <private>"},
                {LogLevel::error, "Passkey reconciliation failed with 1 error(s): <private>"}}));
}

}  // namespace
}  // namespace kavori
