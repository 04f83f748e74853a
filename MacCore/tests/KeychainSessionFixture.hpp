/*
 * Gives tests a KeychainStoredSession with real storage below it and a scripted token endpoint
 * beside it. A test seeds the storage with save(), which goes through the session store, or with
 * storeBytes(), which writes under the same envelope key without it. It then queues replies made
 * by tokens(), refusal() or answer() on `endpoint` and runs an operation of `stored` to its end
 * with run(). Time comes from the manual clock, so expiry depends on what the test sets.
 */
#pragma once

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <string>
#include <vector>

#include "MacCore/KeychainStoredSession.hpp"
#include "auth/SessionStore.hpp"
#include "keychain/KeychainSecureStore.hpp"
#include "platform/Keychain.hpp"
#include "platform/MasterKey.hpp"
#include "platform/Random.hpp"
#include "testing/Async.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/ManualClock.hpp"
#include "testing/RecordingHTTPClient.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestSecureEnclave.hpp"

namespace kavori {

// The stored session as the extension reads it: a real keychain database in
// a temporary folder, the session store over it, and a token endpoint that
// records what is sent and answers what the test queues.
class KeychainSessionTest : public ::testing::Test {
 protected:
  template <class T>
  T run(asio::awaitable<T> operation) {
    return testing::runAsync(io, std::move(operation));
  }
  void save(const Session& session) { run(store->save(session)); }
  // Goes past the session store's encoding, so a test can leave an envelope there that save()
  // would not write.
  void storeBytes(const std::string& bytes) {
    run(secure->write(bytesOf(bytes), SessionStore::envelopeKey));
  }

  static HTTPResponse answer(std::int64_t status, const std::string& body) {
    HTTPResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = bytesOf(body);
    return response;
  }
  static HTTPResponse tokens() {
    // Both tokens differ from the "old-" ones in `session`, which shows whether a refresh replaced
    // them.
    return answer(
        200, R"({"access_token":"new-access","refresh_token":"new-refresh","expires_in":600})");
  }
  static HTTPResponse refusal(const std::string& error) {
    // The error goes into the JSON as it stands, so it must be a plain code that needs no
    // escaping.
    return answer(400, R"({"error":")" + error + R"("})");
  }
  // A session key that is stored but cannot be used (its scalar is zero).
  static SessionKey unusableKey() {
    return SessionKey(SessionKey::Backing::software(Bytes(32, 0)));
  }

  // Keep the order: the keychain needs `temp`, `secure` needs the keychain and `workers`, and
  // `stored` needs the store, the endpoint and the clock.
  asio::io_context io;
  testing::TempDir temp;
  WorkerPool workers{1};
  testing::TestSecureEnclave enclave;
  std::shared_ptr<Keychain> keychain = std::make_shared<Keychain>(
      temp.path() / "kavori",
      std::vector<std::shared_ptr<MasterKeyKeeper>>{
          std::make_shared<FileMasterKeyKeeper>(Keychain::keyFilePath(temp.path() / "kavori"))},
      std::make_shared<SystemRandom>());
  std::shared_ptr<KeychainSecureStore> secure = std::make_shared<KeychainSecureStore>(
      "org.kavori.app", std::nullopt, KeychainItemAPI::over(keychain), workers);
  std::shared_ptr<SessionStore> store = std::make_shared<SessionStore>(secure, enclave.enclave);
  std::shared_ptr<testing::RecordingHTTPClient> endpoint =
      std::make_shared<testing::RecordingHTTPClient>();
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  std::shared_ptr<KeychainStoredSession> stored =
      std::make_shared<KeychainStoredSession>(store, *URL::parse("https://auth.example/"), endpoint,
                                              clock, std::make_shared<testing::FixedRandom>());

  SessionKey key = SessionKey::mint(false);
  Session session{"old-access", "old-refresh", Date{700000000}, "subject", key, Date{699990000}};
};

}  // namespace kavori
