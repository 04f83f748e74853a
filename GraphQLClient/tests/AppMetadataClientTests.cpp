#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Answers.hpp"
#include "GraphQLClient/GraphQLAppMetadataClient.hpp"
#include "GraphQLClient/GraphQLClientError.hpp"
#include "GraphQLClient/GraphQLPersonClient.hpp"
#include "GraphQLFixture.hpp"

namespace kavori {
namespace {

using json = nlohmann::json;

json links(json termsOfUse, json privacyPolicy) {
  return {{"data",
           {{"appMetadata",
             {{"__typename", "AppMetadata"},
              {"links",
               {{"__typename", "AppMetadataLinks"},
                {"termsOfUse", std::move(termsOfUse)},
                {"privacyPolicy", std::move(privacyPolicy)}}}}}}}};
}

std::optional<std::string> text(const std::optional<URL>& url) {
  return url ? std::optional(url->absoluteString()) : std::nullopt;
}

class AppMetadataClientTest : public GraphQLTest {
 protected:
  GraphQLAppMetadataClient client{recorded};
};

TEST_F(AppMetadataClientTest, KeepsEachLinkThatIsAnHTTPSAddressWithAHost) {
  struct Row {
    json terms;
    json privacy;
    std::optional<std::string> expectedTerms;
    std::optional<std::string> expectedPrivacy;
  };
  const std::vector<Row> rows = {
      {nullptr, nullptr, std::nullopt, std::nullopt},
      {"https://kavori.test/terms", "https://kavori.test/privacy", "https://kavori.test/terms",
       "https://kavori.test/privacy"},
      {"http://kavori.test/terms", "https://kavori.test/privacy", std::nullopt,
       "https://kavori.test/privacy"},
      {"https:///terms", "not a url", std::nullopt, std::nullopt},
      {"HTTPS://kavori.test/terms", nullptr, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    recorder->enqueue(jsonAnswer(links(row.terms, row.privacy)));
    const PublishedPageOverrides overrides = run(client.publishedPageOverrides());
    EXPECT_EQ(text(overrides.termsOfUse()), row.expectedTerms) << row.terms.dump();
    EXPECT_EQ(text(overrides.privacyPolicy()), row.expectedPrivacy) << row.privacy.dump();
  }
}

TEST_F(AppMetadataClientTest, AFieldErrorLeavesTheLinksReadableAndARootErrorFails) {
  json partial = links("https://kavori.test/terms", nullptr);
  partial["errors"] = {
      {{"message", "no policy"}, {"path", {"appMetadata", "links", "privacyPolicy"}}}};
  recorder->enqueue(jsonAnswer(partial));
  EXPECT_EQ(text(run(client.publishedPageOverrides()).termsOfUse()), "https://kavori.test/terms");

  json refused = {{"data", nullptr}, {"errors", {{{"message", "no"}, {"path", {"appMetadata"}}}}}};
  recorder->enqueue(jsonAnswer(refused));
  EXPECT_THROW(run(client.publishedPageOverrides()), GraphQLClientError);
  authorization->answerTokens({TokenOutcome::unauthenticated()});
  try {
    run(client.publishedPageOverrides());
    ADD_FAILURE() << "no failure";
  } catch (const GraphQLClientError& error) {
    EXPECT_EQ(error.kind(), GraphQLClientErrorCase::unauthenticated);
  }
}

TEST_F(AppMetadataClientTest, NeverReadsOrWritesTheStoreEvenWhenItsFenceIsOpen) {
  // Open only to show the difference: the person query is kept then.
  cache->open();
  recorder->enqueue(jsonAnswer(links("https://kavori.test/terms", nullptr)));
  run(client.publishedPageOverrides());
  EXPECT_TRUE(cache->store()->records()->load({"AppMetadata"}).empty());

  recorder->enqueue(jsonAnswer(answers::me("p-1")));
  GraphQLPersonClient people(recorded, io.get_executor());
  auto stream = people.me();
  auto read = [stream]() -> asio::awaitable<void> {
    for (;;) {
      const auto person = co_await stream.next();
      if (!person) break;
    }
  };
  run(read());
  EXPECT_EQ(cache->store()->records()->load({"Me"}).size(), 1u);
}

}  // namespace
}  // namespace kavori
