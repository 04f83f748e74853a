/*
 * Checks where the addresses of the terms and privacy pages come from: overrides are filtered,
 * stored as JSON and laid over the shipped pages, and PublishedPageStore chooses between a fresh
 * answer, the cached one and no overrides. The store tests run in virtual time: ask() starts a
 * caller, drain() lets it reach the client's one-second sleep, and advance(1) delivers the
 * scripted result. Results have to be scripted before the ask reaches the client, in the order
 * they are to be given. Counting asks and writes shows what the returned pages alone cannot, such
 * as a shared ask or a skipped write.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "AppFoundation/AppMetadataClient.hpp"
#include "AppFoundation/PublishedPageStore.hpp"
#include "AppFoundation/PublishedPages.hpp"
#include "platform/Async.hpp"
#include "platform/Error.hpp"
#include "platform/UserDefaults.hpp"
#include "testing/Async.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

// Throws on a bad literal, so a mistake in the test data is not taken for a result.
URL url(const char* text) {
  auto parsed = URL::parse(text);
  if (!parsed) throw std::invalid_argument(std::string("not a URL: ") + text);
  return *std::move(parsed);
}

// Goes through the constructor, so the https rule applies here as well: an http terms address
// comes out absent. The result always holds a value; the optional type lets table rows use it next
// to nullopt, which stands for rejected JSON.
std::optional<PublishedPageOverrides> overrides(std::optional<const char*> terms,
                                                std::optional<const char*> privacy) {
  return PublishedPageOverrides(terms ? std::optional(url(*terms)) : std::nullopt,
                                privacy ? std::optional(url(*privacy)) : std::nullopt);
}

TEST(PublishedPageOverrides, KeepOnlyHttpsAddressesWithAHost) {
  struct Case {
    const char* address;
    bool kept;
  };
  // Every address has to parse, or url() would throw. What is tested is the filter that runs after
  // parsing.
  const Case cases[] = {
      {"https://pages.example/terms", true},
      {"https://pages.example:8443/terms?lang=nb#top", true},
      {"https://[2001:db8::1]/terms", true},
      {"https://pages.example", true},
      {"http://pages.example/terms", false},
      {"HTTPS://pages.example/terms", false},  // the scheme is compared as written
      {"Https://pages.example/terms", false},
      {"https:///terms", false},  // no authority: "terms" is a path, not a host
      {"https:/pages.example/terms", false},
      {"ftp://pages.example/terms", false},
      {"file:///etc/passwd", false},
      {"javascript://pages.example/%0Aalert(1)", false},
  };
  for (const auto& c : cases) {
    // The same address fills both slots, so the rule must hold for each of them.
    const PublishedPageOverrides both(url(c.address), url(c.address));
    EXPECT_EQ(both.termsOfUse().has_value(), c.kept) << c.address;
    EXPECT_EQ(both.privacyPolicy().has_value(), c.kept) << c.address;
  }
  // Dropping one address keeps the other.
  const PublishedPageOverrides mixed(url("http://pages.example/terms"),
                                     url("https://pages.example/privacy"));
  EXPECT_EQ(mixed.termsOfUse(), std::nullopt);
  EXPECT_EQ(mixed.privacyPolicy(), url("https://pages.example/privacy"));
}

// Fixes the stored text byte for byte: terms before privacy, slashes escaped, and an absent
// address left out rather than written as null. The same text must read back as an equal value.
TEST(PublishedPageOverrides, CacheFormatIsExact) {
  struct Case {
    std::optional<PublishedPageOverrides> value;
    const char* json;
  };
  const Case cases[] = {
      {overrides("https://a.example/t", "https://a.example/p"),
       R"({"termsOfUse":"https:\/\/a.example\/t","privacyPolicy":"https:\/\/a.example\/p"})"},
      {overrides(std::nullopt, "https://a.example/p"),
       R"({"privacyPolicy":"https:\/\/a.example\/p"})"},
      {overrides("https://a.example/t?x=1&y=%20", std::nullopt),
       R"({"termsOfUse":"https:\/\/a.example\/t?x=1&y=%20"})"},
      {PublishedPageOverrides(), "{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value->json(), c.json);
    EXPECT_EQ(PublishedPageOverrides::fromJSON(c.json), c.value) << c.json;
  }
}

// Two kinds of bad address are kept apart. One that parses but breaks the https rule is dropped
// and the other address survives, while a non-URL or a value such as 42 rejects the whole object.
// A null counts as absent and unknown keys are ignored. Unescaped slashes are accepted, although
// json() does not write them.
TEST(PublishedPageOverrides, DecodingAppliesTheHttpsRuleAndRejectsOtherShapes) {
  struct Case {
    const char* json;
    std::optional<PublishedPageOverrides> value;
  };
  const Case cases[] = {
      {R"({"termsOfUse":"http://a.example/t","privacyPolicy":"https://a.example/p"})",
       overrides(std::nullopt, "https://a.example/p")},
      {R"({"termsOfUse":"https:///t"})", PublishedPageOverrides()},
      {R"({"privacyPolicy":"https://a.example/p","termsOfUse":null,"other":[1]})",
       overrides(std::nullopt, "https://a.example/p")},
      {R"( { "termsOfUse" : "https://a.example/t" } )",
       overrides("https://a.example/t", std::nullopt)},
      {"", std::nullopt},
      {"not json", std::nullopt},
      {R"({"termsOfUse":"https://a.example/t")", std::nullopt},
      {"[]", std::nullopt},
      {R"("https://a.example/t")", std::nullopt},
      {R"({"termsOfUse":42})", std::nullopt},
      {R"({"termsOfUse":"not a url","privacyPolicy":"https://a.example/p"})", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PublishedPageOverrides::fromJSON(c.json), c.value) << c.json;
}

TEST(PublishedPages, ShippedPagesAndApplyingOverrides) {
  const PublishedPages& shipped = PublishedPages::shipped();
  EXPECT_EQ(shipped.termsOfUse.scheme(), "https");
  EXPECT_FALSE(shipped.termsOfUse.host().empty());
  EXPECT_EQ(shipped.termsOfUse.path(), "/terms-and-conditions");
  EXPECT_EQ(shipped.privacyPolicy.host(), shipped.termsOfUse.host());
  EXPECT_EQ(shipped.privacyPolicy.path(), "/privacy-policy");

  // Overrides work page by page: where one is absent, the shipped address stays.
  EXPECT_EQ(shipped.applying(PublishedPageOverrides()), shipped);
  const auto onlyPrivacy = shipped.applying(*overrides(std::nullopt, "https://a.example/p"));
  EXPECT_EQ(onlyPrivacy.termsOfUse, shipped.termsOfUse);
  EXPECT_EQ(onlyPrivacy.privacyPolicy, url("https://a.example/p"));
}

// Answers each ask after one second of virtual time with the next scripted
// result, so a test can gather callers while an ask is under way.
class ScriptedMetadataClient final : public AppMetadataClient {
 public:
  using Result = std::variant<PublishedPageOverrides, std::exception_ptr>;

  explicit ScriptedMetadataClient(Clock& clock) : clock_(clock) {}

  // Each result serves one ask, in the order scripted.
  void script(Result result) { results_.push_back(std::move(result)); }
  int calls() const { return calls_; }

  asio::awaitable<PublishedPageOverrides> publishedPageOverrides() override {
    ++calls_;
    if (results_.empty()) throw std::logic_error("unscripted ask");
    // Copied, because pop_front() destroys the element. Taking it before the sleep gives
    // overlapping asks their results in the order they started.
    const Result result = results_.front();
    results_.pop_front();
    co_await clock_.sleep(1);
    if (const auto* error = std::get_if<std::exception_ptr>(&result))
      std::rethrow_exception(*error);
    co_return std::get<PublishedPageOverrides>(result);
  }

 private:
  // Not owned, so the clock must outlive the client. The fixture declares the clock first and so
  // destroys it later.
  Clock& clock_;
  std::deque<Result> results_;
  int calls_ = 0;
};

// Counts writes, so a test can tell "unchanged" from "written again".
class CountingDefaults final : public UserDefaults {
 public:
  std::optional<PlistValue> object(const std::string& key) const override {
    return inner_.object(key);
  }
  void set(const std::string& key, PlistValue value) override {
    ++writes;
    inner_.set(key, std::move(value));
  }
  // Removing counts as a write too, so a store that cleared its cache would be noticed.
  void remove(const std::string& key) override {
    ++writes;
    inner_.remove(key);
  }

  int writes = 0;

 private:
  InMemoryUserDefaults inner_;
};

// Has to match the key the store itself uses, since the tests plant and read the cache directly
// under it.
const char* const cacheKey = "AppLinkStore.lastKnown";

class PublishedPageStoreTest : public ::testing::Test {
 protected:
  // Resets the counter after its own write, so that writes shows only what the store did.
  void cache(const std::string& text) {
    defaults->set(cacheKey, bytesOf(text));
    defaults->writes = 0;
  }
  std::optional<std::string> cached() const {
    const auto data = defaults->data(cacheKey);
    return data ? std::optional(textOf(*data)) : std::nullopt;
  }
  // A new store plays the part of a new run: it shares the client and the defaults with earlier
  // stores but has no answer in memory.
  std::unique_ptr<PublishedPageStore> makeStore() {
    return std::make_unique<PublishedPageStore>(io.get_executor(), client, defaults);
  }
  // The task only refers to the store, so the store must live until the task is done.
  Task<PublishedPages> ask(PublishedPageStore& store) {
    return Task<PublishedPages>::spawn(io.get_executor(), [&store]() { return store.pages(); });
  }
  // Runs one whole ask: drain() starts it, advance(1) ends the client's sleep, and runAsync()
  // collects the pages. It fits only calls that make their ask now, with a result already
  // scripted.
  PublishedPages pagesNow(PublishedPageStore& store) {
    auto task = ask(store);
    clock.drain();
    clock.advance(1);
    return testing::runAsync(io, task.value());
  }
  static PublishedPages shippedWith(std::optional<const char*> terms,
                                    std::optional<const char*> privacy) {
    return PublishedPages::shipped().applying(*overrides(terms, privacy));
  }
  static std::exception_ptr offline() {
    return std::make_exception_ptr(URLError(URLError::notConnectedToInternet));
  }

  // The order of these members matters: the clock is built on io and the client on the clock, and
  // destruction runs the other way round. Stores are locals of the test bodies and go before all
  // of them.
  asio::io_context io;
  testing::ManualClock clock{io};
  std::shared_ptr<ScriptedMetadataClient> client = std::make_shared<ScriptedMetadataClient>(clock);
  std::shared_ptr<CountingDefaults> defaults = std::make_shared<CountingDefaults>();
};

TEST_F(PublishedPageStoreTest, ConcurrentCallersShareOneAskAndTheAnswerServesTheRun) {
  client->script(*overrides("https://legal.example/terms", "https://legal.example/privacy"));
  auto store = makeStore();
  std::vector<Task<PublishedPages>> callers{ask(*store), ask(*store), ask(*store)};
  clock.drain();
  // Three callers are waiting by now, yet the client was asked once.
  EXPECT_EQ(client->calls(), 1);
  clock.advance(1);

  const auto expected = shippedWith("https://legal.example/terms", "https://legal.example/privacy");
  for (const auto& caller : callers) EXPECT_EQ(testing::runAsync(io, caller.value()), expected);
  EXPECT_EQ(
      cached(),
      R"({"termsOfUse":"https:\/\/legal.example\/terms","privacyPolicy":"https:\/\/legal.example\/privacy"})");
  EXPECT_EQ(defaults->writes, 1);

  // Later calls in the same run get the same answer without asking.
  EXPECT_EQ(testing::runAsync(io, store->pages()), expected);
  EXPECT_EQ(client->calls(), 1);
  // The next run starts from the cache.
  client->script(offline());
  // The new store's own ask fails, so these pages can only come from what the first store wrote.
  // The temporary store lives until the full expression ends, which covers the ask.
  EXPECT_EQ(pagesNow(*makeStore()), expected);
}

TEST_F(PublishedPageStoreTest, FirstRunWithoutTheServerShowsShippedPagesWritesNothingAndAsksAgain) {
  client->script(offline());
  // A failure outside the platform's error types must lead to the same fallback.
  client->script(std::make_exception_ptr(std::runtime_error("not even a platform error")));
  auto store = makeStore();
  EXPECT_EQ(pagesNow(*store), PublishedPages::shipped());
  EXPECT_EQ(pagesNow(*store), PublishedPages::shipped());
  EXPECT_EQ(client->calls(), 2);
  // The shipped pages are a fallback and not an answer, so they must not end up in the cache.
  EXPECT_EQ(defaults->writes, 0);
  EXPECT_EQ(cached(), std::nullopt);
}

TEST_F(PublishedPageStoreTest, AFailureFallsBackToTheCachedOverrides) {
  cache(R"({"privacyPolicy":"https://cached.example/privacy"})");
  client->script(offline());
  client->script(*overrides("https://legal.example/terms", std::nullopt));
  auto store = makeStore();

  EXPECT_EQ(pagesNow(*store), shippedWith(std::nullopt, "https://cached.example/privacy"));
  EXPECT_EQ(defaults->writes, 0);
  // The failure left nothing behind: the next call asks again.
  EXPECT_EQ(pagesNow(*store), shippedWith("https://legal.example/terms", std::nullopt));
  EXPECT_EQ(client->calls(), 2);
  // The answer had no privacy address, so the cached one is gone instead of being merged in.
  EXPECT_EQ(cached(), R"({"termsOfUse":"https:\/\/legal.example\/terms"})");
}

// Addresses missing from the answer are not filled in from the cache. A refused http address
// counts as missing, so the shipped terms page returns, and an answer without links leaves {} in
// the cache.
TEST_F(PublishedPageStoreTest, AnAnswerReplacesTheCachedOverridesAsAWhole) {
  struct Case {
    const char* what;
    std::optional<PublishedPageOverrides> answer;
    PublishedPages pages;
    const char* cache;
  };
  const Case cases[] = {
      {"a terms address that is not https",
       overrides("http://legal.example/terms", "https://legal.example/privacy"),
       shippedWith(std::nullopt, "https://legal.example/privacy"),
       R"({"privacyPolicy":"https:\/\/legal.example\/privacy"})"},
      {"no links", PublishedPageOverrides(), PublishedPages::shipped(), "{}"},
  };
  for (const auto& c : cases) {
    // Planted again for each row, because the row before has replaced it.
    cache(
        R"({"termsOfUse":"https://cached.example/terms","privacyPolicy":"https://cached.example/privacy"})");
    client->script(*c.answer);
    EXPECT_EQ(pagesNow(*makeStore()), c.pages) << c.what;
    EXPECT_EQ(cached(), c.cache) << c.what;
  }
}

TEST_F(PublishedPageStoreTest, TheSameOverridesAsCachedWriteNothing) {
  cache(R"({"termsOfUse":"https://legal.example/terms"})");
  client->script(*overrides("https://legal.example/terms", std::nullopt));
  EXPECT_EQ(pagesNow(*makeStore()), shippedWith("https://legal.example/terms", std::nullopt));
  // The comparison is by value and not by text: the cached text has plain slashes, json() would
  // escape them, and still nothing is written.
  EXPECT_EQ(defaults->writes, 0);
}

TEST_F(PublishedPageStoreTest, AnUnreadableCacheCountsAsNoOverrides) {
  const std::vector<PlistValue> unreadable{
      PlistValue(bytesOf("not json")),
      PlistValue(bytesOf(R"({"termsOfUse":"https://cached.example/t","privacyPolicy":7})")),
      // Text, not data: the platform reads only data under this key.
      PlistValue(std::string(R"({"termsOfUse":"https://cached.example/t"})")),
  };
  for (const auto& value : unreadable) {
    // Set directly, because cache() can store only data and the last row needs text.
    defaults->set(cacheKey, value);
    client->script(offline());
    client->script(*overrides(std::nullopt, "https://legal.example/privacy"));
    auto store = makeStore();
    // In the second row the terms address is fine, but the number beside it spoils the whole
    // cache, so not even that address is used.
    EXPECT_EQ(pagesNow(*store), PublishedPages::shipped());
    EXPECT_EQ(pagesNow(*store), shippedWith(std::nullopt, "https://legal.example/privacy"));
    EXPECT_EQ(cached(), R"({"privacyPolicy":"https:\/\/legal.example\/privacy"})");
  }
}

// Both callers wait on the first ask. When it fails, eager resumes first and starts a second ask,
// and only then does patient handle the old failure. If patient cleared the shared ask without
// checking that it is still the failed one, the second ask would be forgotten and the newcomer
// would start a third.
TEST_F(PublishedPageStoreTest, AStaleFailureDoesNotDiscardANewerAsk) {
  client->script(offline());
  client->script(*overrides("https://legal.example/terms", std::nullopt));
  auto store = makeStore();
  PublishedPageStore* shared = store.get();
  // The first caller asks again as soon as its failed ask returns, before
  // the second caller has seen that same failure.
  auto eager =
      Task<PublishedPages>::spawn(io.get_executor(), [shared]() -> asio::awaitable<PublishedPages> {
        co_await shared->pages();
        co_return co_await shared->pages();
      });
  auto patient = ask(*store);
  clock.drain();
  clock.advance(1);
  EXPECT_EQ(testing::runAsync(io, patient.value()), PublishedPages::shipped());
  // The second call is the ask that eager has just started, which is still asleep.
  EXPECT_EQ(client->calls(), 2);

  // A newcomer joins the second ask instead of starting a third.
  auto newcomer = ask(*store);
  clock.drain();
  EXPECT_EQ(client->calls(), 2);
  clock.advance(1);
  const auto expected = shippedWith("https://legal.example/terms", std::nullopt);
  EXPECT_EQ(testing::runAsync(io, eager.value()), expected);
  EXPECT_EQ(testing::runAsync(io, newcomer.value()), expected);
}

// The cancelled caller is the one that started the ask, the case where the ask could most easily
// die with its caller.
TEST_F(PublishedPageStoreTest, ACancelledCallerNeitherEndsNorRepeatsTheSharedAsk) {
  client->script(*overrides("https://legal.example/terms", std::nullopt));
  auto store = makeStore();
  auto first = ask(*store);  // starts the ask
  auto second = ask(*store);
  clock.drain();
  first.cancel();
  clock.drain();
  clock.advance(1);

  const auto expected = shippedWith("https://legal.example/terms", std::nullopt);
  EXPECT_EQ(testing::runAsync(io, second.value()), expected);
  // Even the cancelled caller receives the pages and not a CancellationError.
  EXPECT_EQ(testing::runAsync(io, first.value()), expected);
  // One call in all: the second caller did not have to repeat the ask after the cancellation.
  EXPECT_EQ(client->calls(), 1);
  EXPECT_EQ(cached(), R"({"termsOfUse":"https:\/\/legal.example\/terms"})");
}

}  // namespace
}  // namespace kavori
