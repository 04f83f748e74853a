#pragma once

// Header-only: for the tests that link MacCore and talk to a LocalBackend.

#include <asio/io_context.hpp>

#include <memory>
#include <vector>

#include "MacCore/AuthOverHTTP.hpp"
#include "auth/SessionManager.hpp"
#include "auth/SessionStore.hpp"
#include "keychain/KeychainSecureStore.hpp"
#include "platform/CurlHTTPClient.hpp"
#include "platform/Keychain.hpp"
#include "platform/MasterKey.hpp"
#include "platform/Random.hpp"
#include "testing/LocalBackend.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestSecureEnclave.hpp"

namespace kavori::testing {

// The app's clients of a local back end's token endpoint, as the app
// composes them: the adapter over the real URL session and the system clock
// (the server checks each proof's time against its own), and a session
// manager on `io` holding its session in a real keychain (a key file as its
// master key, the test enclave's keys). The back end, the context and the
// pool must outlive it.
struct BackendSessions {
  BackendSessions(const LocalBackend& backend, asio::io_context& io, WorkerPool& pool)
      : curl(std::make_shared<CurlHTTPClient>(pool)),
        auth(std::make_shared<AuthOverHTTP>(backend.authBaseURL(), curl, now, clock, random)),
        keychain(std::make_shared<Keychain>(
            keychainFolder.path() / "kavori",
            std::vector<std::shared_ptr<MasterKeyKeeper>>{std::make_shared<FileMasterKeyKeeper>(
                Keychain::keyFilePath(keychainFolder.path() / "kavori"))},
            random)),
        sessionStore(std::make_shared<SessionStore>(
            std::make_shared<KeychainSecureStore>("org.kavori.app", std::nullopt,
                                                  KeychainItemAPI::over(keychain), pool),
            enclave.enclave)),
        sessionManager(SessionManager::make(io.get_executor(), sessionStore, auth, auth, 60, now)) {
  }

  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  std::shared_ptr<RandomSource> random = std::make_shared<SystemRandom>();
  TokenGrant::Now now = [clock = clock] { return clock->now(); };
  std::shared_ptr<CurlHTTPClient> curl;
  std::shared_ptr<AuthOverHTTP> auth;
  TempDir keychainFolder;
  TestSecureEnclave enclave;
  std::shared_ptr<Keychain> keychain;
  std::shared_ptr<SessionStore> sessionStore;
  std::shared_ptr<SessionManager> sessionManager;
};

}  // namespace kavori::testing
