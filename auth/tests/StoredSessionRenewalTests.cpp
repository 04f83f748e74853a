/*
 * Drives a StoredSessionRenewal against a real session store in a temporary directory and a
 * scripted token endpoint. A test saves a session, queues an answer, calls renew and then reads
 * the store back, so the store is where both sides meet. The checks cover which stored sessions
 * lead to a request, what is written after a good answer, and that failed answers or a save made
 * meanwhile leave the store as it was. An answer has to be queued before renew whenever a request
 * is expected, since the endpoint takes its answers from that queue.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "auth/AuthError.hpp"
#include "auth/OAuthClient.hpp"
#include "auth/SessionKeyError.hpp"
#include "auth/StoredSessionRenewal.hpp"
#include "keychain/KeychainSecureStore.hpp"
#include "platform/DecodingError.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/ManualClock.hpp"
#include "testing/RecordingHTTPClient.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestSecureEnclave.hpp"

namespace kavori {
namespace {

using testing::runAsync;

// The token endpoint's answers, given in turn; before answering it lets the
// test act, as the app might while a refresh is under way.
class TokenEndpoint final : public HTTPClient {
 public:
  // Empty by default, and then send goes straight to the recorder. Once set it is awaited on each
  // send until the test replaces it.
  std::function<asio::awaitable<void>()> whileAnswering;

  void enqueue(HTTPResponse response) { recorder_.enqueue(std::move(response)); }
  std::vector<HTTPRequest> requests() const { return recorder_.requests(); }

  asio::awaitable<HTTPResponse> send(HTTPRequest request) override {
    // The hook completes before the recorder is asked, so whatever it saves is already in the
    // store when the renewal receives its tokens.
    if (whileAnswering) co_await whileAnswering();
    co_return co_await recorder_.send(std::move(request));
  }

 private:
  testing::RecordingHTTPClient recorder_;
};

HTTPResponse tokens(const std::string& body) {
  HTTPResponse response;
  response.status = 200;
  response.headers = {{"Content-Type", "application/json"}};
  response.body = bytesOf(body);
  return response;
}

class StoredSessionRenewalTest : public ::testing::Test {
 protected:
  // The quarter second makes rounding visible: if the receipt were cut to whole seconds on its way
  // into the store, the comparisons with the loaded session would fail.
  static constexpr Date receipt{800000000.25};

  // Runs the coroutine to its end on io, so tests read as plain sequential code. An exception from
  // the operation comes out of this call, which the EXPECT_THROW checks rely on.
  template <class T>
  T run(asio::awaitable<T> operation) {
    return runAsync(io, std::move(operation));
  }
  void renew(std::optional<std::string> ifSessionIs) { run(renewal.renew(std::move(ifSessionIs))); }
  std::optional<Date> lastRenewal() { return run(renewal.lastRenewal()); }
  SessionLoad load() { return run(store->load()); }
  void save(const Session& session) { run(store->save(session)); }

  // Members are built in declaration order and destroyed in reverse, so io and workers must stay
  // above the store, clock and renewal that are built from them.
  asio::io_context io;
  testing::TempDir temp;
  WorkerPool workers{1};
  std::shared_ptr<Keychain> keychain = std::make_shared<Keychain>(
      temp.path() / "kavori",
      std::vector<std::shared_ptr<MasterKeyKeeper>>{
          std::make_shared<FileMasterKeyKeeper>(Keychain::keyFilePath(temp.path() / "kavori"))},
      std::make_shared<SystemRandom>());
  std::shared_ptr<KeychainSecureStore> secure = std::make_shared<KeychainSecureStore>(
      "org.kavori.app", std::nullopt, KeychainItemAPI::over(keychain), workers);
  testing::TestSecureEnclave device;
  std::shared_ptr<SessionStore> store = std::make_shared<SessionStore>(secure, device.enclave);
  std::shared_ptr<TokenEndpoint> endpoint = std::make_shared<TokenEndpoint>();
  // Shares store and endpoint with the test body, so a session saved by a test is the one renewed
  // here. The injected time source returns receipt on each call, which makes the new expiry
  // predictable.
  StoredSessionRenewal renewal{store,
                               *URL::parse("https://auth.example/"),
                               std::string(OAuthClient::clientId),
                               endpoint,
                               [] { return receipt; },
                               std::make_shared<testing::ManualClock>(io),
                               std::make_shared<testing::FixedRandom>()};
  testing::ScopedLogCapture log;

  SessionKey key = SessionKey::mint(false);
  // Expired long before receipt: 700000000 against 800000000.25. The last date is the renewal
  // time, 10000 seconds before the expiry, and is what lastRenewal reports for this session.
  Session stored{"old-access", "old-refresh", Date{700000000}, "subject", key, Date{699990000}};
};

TEST_F(StoredSessionRenewalTest, TheStoredSessionIsRenewedAndWrittenBack) {
  save(stored);
  EXPECT_EQ(lastRenewal(), stored.renewedAt());
  endpoint->enqueue(
      tokens(R"({"access_token":"new-access","refresh_token":"new-refresh","expires_in":600})"));
  renew(key.thumbprint());

  const auto requests = endpoint->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url.absoluteString(), "https://auth.example/connect/token");
  // Renewal sets its own limit of 10 seconds; a token grant sent without one would wait 60.
  EXPECT_EQ(requests[0].timeout, 10);
  EXPECT_EQ(textOf(requests[0].body),
            "grant_type=refresh_token&client_id=kavori-macos&refresh_token=old-refresh");
  EXPECT_TRUE(requests[0].header("DPoP"));

  // The expiry counts from the receipt: 800000000.25 + 600 = 800000600.25. Subject and key carry
  // over from the stored session, and the receipt also becomes the new renewal time.
  const Session renewed("new-access", "new-refresh", receipt.addingTimeInterval(600), "subject",
                        key, receipt);
  EXPECT_EQ(load(), SessionLoad::present(renewed));
  EXPECT_EQ(lastRenewal(), receipt);
}

TEST_F(StoredSessionRenewalTest, NothingIsSentWhenThereIsNothingToRenew) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::optional<std::string> ifSessionIs;
    // True wherever a readable session is stored, even one that cannot be renewed, because the
    // time of the last renewal does not depend on a refresh token or a usable key.
    bool hasLastRenewal;
  };
  const SessionKey other = SessionKey::mint(false);
  testing::TestSecureEnclave otherDevice;
  otherDevice.masterKey->becomeAnotherDevice(0x22);
  const std::vector<Case> cases{
      {"nothing stored", [] {}, std::nullopt, false},
      {"an unreadable item", [&] { run(secure->write(bytesOf("{"), SessionStore::envelopeKey)); },
       std::nullopt, false},
      {"no refresh token", [&] { save(Session("a", std::nullopt, Date{1}, "s", key, Date{0})); },
       std::nullopt, true},
      // The refresh token is looked for before the key is asked for its
      // thumbprint.
      {"no refresh token and a key that does not rebuild here",
       [&] {
         save(Session("a", std::nullopt, Date{1}, "s", SessionKey::mint(true, otherDevice.enclave),
                      Date{0}));
       },
       key.thumbprint(), true},
      {"another session", [&] { save(stored); }, other.thumbprint(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store, so the item left by the previous case has to go first, or
    // "nothing stored" would not hold.
    run(store->clear());
    c.setUp();
    // Compares the raw item instead of a loaded session, which also works for the unreadable one
    // and would notice a rewrite that loads as an equal session.
    const auto before = run(secure->read(SessionStore::envelopeKey));
    EXPECT_NO_THROW(renew(c.ifSessionIs));
    EXPECT_TRUE(endpoint->requests().empty());
    EXPECT_EQ(run(secure->read(SessionStore::envelopeKey)), before);
    EXPECT_EQ(lastRenewal().has_value(), c.hasLastRenewal);
  }
}

TEST_F(StoredSessionRenewalTest, WithoutAThumbprintWhateverIsStoredIsRenewed) {
  save(stored);
  endpoint->enqueue(tokens(R"({"access_token":"new-access","expires_in":600})"));
  renew(std::nullopt);
  // No new refresh token came: the old one is kept.
  EXPECT_EQ(load(), SessionLoad::present(Session("new-access", "old-refresh",
                                                 receipt.addingTimeInterval(600), "subject", key,
                                                 receipt)));
}

TEST_F(StoredSessionRenewalTest, ARefusedRefreshIsThrownAndLeavesTheStoredSession) {
  save(stored);
  HTTPResponse refusal;
  refusal.status = 400;
  refusal.body = bytesOf(R"({"error":"invalid_grant"})");
  endpoint->enqueue(refusal);
  // The inner catch checks which AuthError it is, and rethrows so that EXPECT_THROW still sees the
  // exception; a renew that returned normally would fail the outer check.
  EXPECT_THROW(
      {
        try {
          renew(key.thumbprint());
        } catch (const AuthError& error) {
          EXPECT_EQ(error, AuthError::refreshRejected());
          throw;
        }
      },
      AuthError);
  EXPECT_EQ(load(), SessionLoad::present(stored));
}

TEST_F(StoredSessionRenewalTest, AMalformedAnswerNeverChangesWhatIsStored) {
  save(stored);
  const auto before = run(secure->read(SessionStore::envelopeKey));
  HTTPResponse html;
  html.status = 502;
  html.headers = {{"Content-Type", "text/html"}};
  html.body = bytesOf("<html><body>Bad gateway</body></html>");
  // These bodies all come with status 200 and fail in decoding: no JSON, no access token, a
  // negative lifetime, and a lifetime given as text. The raw item is compared after each, so a
  // partial write could not hide behind a later case.
  for (const HTTPResponse& answer : {tokens("not json"), tokens(R"({"expires_in":600})"),
                                     tokens(R"({"access_token":"new","expires_in":-1})"),
                                     tokens(R"({"access_token":"new","expires_in":"600"})")}) {
    SCOPED_TRACE(textOf(answer.body));
    endpoint->enqueue(answer);
    EXPECT_THROW(renew(key.thumbprint()), DecodingError);
    EXPECT_EQ(run(secure->read(SessionStore::envelopeKey)), before);
  }
  // Here the status decides before the body matters: a 502 becomes a failed exchange carrying
  // "502", not a DecodingError about the HTML.
  endpoint->enqueue(html);
  try {
    renew(key.thumbprint());
    ADD_FAILURE() << "renewed over a 502";
  } catch (const AuthError& error) {
    EXPECT_EQ(error, AuthError::tokenExchangeFailed("502"));
  }
  EXPECT_EQ(run(secure->read(SessionStore::envelopeKey)), before);
  EXPECT_EQ(load(), SessionLoad::present(stored));
}

TEST_F(StoredSessionRenewalTest, ASessionTheAppSavesDuringTheRefreshIsNotOverwritten) {
  save(stored);
  // Has a key of its own, so its thumbprint differs from the one the refresh began with.
  const Session appSession("app-access", "app-refresh", Date{900000000}, "subject",
                           SessionKey::mint(false), Date{799999999});
  // The closure holds appSession by reference and is itself kept in the endpoint while its
  // coroutine runs, so the hook must not be called after this test body ends.
  endpoint->whileAnswering = [this, &appSession]() -> asio::awaitable<void> {
    co_await store->save(appSession);
  };
  endpoint->enqueue(tokens(R"({"access_token":"new-access","expires_in":600})"));
  EXPECT_NO_THROW(renew(key.thumbprint()));
  // One request shows that the refresh really took place and its tokens were dropped afterwards,
  // rather than the renewal having stopped early.
  EXPECT_EQ(endpoint->requests().size(), 1u);
  EXPECT_EQ(load(), SessionLoad::present(appSession));
  // Losing to the app's save is an ordinary outcome, so any record in this category counts as a
  // failure.
  for (const auto& record : log.sink().records("Authentication"))
    ADD_FAILURE() << record.redacted();
}

TEST_F(StoredSessionRenewalTest, AnEnvelopeWithoutARenewalTimeIsRenewedFromTheDistantPast) {
  // Has no renewal time. Such an envelope must still load, with the distant past standing in, and
  // the renewal then writes back a session that carries the receipt.
  const std::string legacy =
      R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"subject":"s","sessionKey":)" +
      key.toJSON().dump() + "}";
  run(secure->write(bytesOf(legacy), SessionStore::envelopeKey, "an old tag"));
  EXPECT_EQ(lastRenewal(), Date::distantPast());
  endpoint->enqueue(tokens(R"({"access_token":"new-access","expires_in":600})"));
  renew(key.thumbprint());
  EXPECT_EQ(load(), SessionLoad::present(Session("new-access", "r", receipt.addingTimeInterval(600),
                                                 "s", key, receipt)));
}

TEST_F(StoredSessionRenewalTest, AKeyWithoutAThumbprintIsAnErrorOnlyWhenAThumbprintIsAsked) {
  const SessionKey broken(SessionKey::Backing::software(Bytes(32, 0)));
  save(Session("a", "r", Date{1}, "s", broken, Date{0}));
  // The stored key is asked for its thumbprint before anything is sent. Its failure must surface
  // as an error and not count as "another session", which would end quietly.
  EXPECT_THROW(renew(key.thumbprint()), SessionKeyError);
  EXPECT_TRUE(endpoint->requests().empty());
  // Without one, the proof for the refresh cannot be signed.
  EXPECT_THROW(renew(std::nullopt), SessionKeyError);
  EXPECT_TRUE(endpoint->requests().empty());
}

}  // namespace
}  // namespace kavori
