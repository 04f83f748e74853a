#pragma once

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "GraphQLClient/KavoriGraphQL.hpp"
#include "Passkeys/PasskeyRegistrationMaterial.hpp"
#include "passkey-crypto/COSEPublicKeyEncoder.hpp"
#include "platform/HostInfo.hpp"
#include "platform/P256.hpp"
#include "platform/Random.hpp"
#include "testing/Async.hpp"
#include "testing/BackendSessions.hpp"
#include "testing/LocalBackend.hpp"

namespace kavori {

inline constexpr const char* installId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// The project's clients against the local back end, as the app composes
// them: the token-endpoint adapter over the real URL session and the system
// clock (the server checks each proof's time against its own), and, for the
// API, a session manager holding the signed-in session in a real keychain.
class BackendTest : public ::testing::Test {
 protected:
  explicit BackendTest(testing::LocalBackend::Options options = {}) : backend(std::move(options)) {}

  template <class T>
  T run(asio::awaitable<T> call) {
    return testing::runAsync(io, std::move(call), std::chrono::seconds(60));
  }

  // A sign-in as the app makes it: a new session key, its challenge, the
  // phone's assertion, the grant.
  Session signIn(const SessionKey& key = SessionKey::mint(false)) {
    const Bytes challenge = run(auth->signInChallenge(key));
    return run(auth->signIn(assertionFor(challenge), key));
  }
  SignInAssertion assertionFor(const Bytes& challenge) {
    const auto phone = backend.phoneAssertion(challenge);
    return SignInAssertion{phone.credentialId, phone.clientDataJSON, phone.authenticatorData,
                           phone.signature};
  }

  // The session manager, holding a session just signed in, as the facade's
  // authorization.
  KavoriGraphQL signedInFacade() {
    run(sessionManager->begin(signIn()));
    return KavoriGraphQL(KavoriGraphQL::endpoint(backend.apiBaseURL()), sessionManager,
                         GraphQLOfflineCache::inMemory(clock), {curl, clock, random, host});
  }

  // A new device key's registration material, as the minter makes it.
  PasskeyRegistrationMaterial newDeviceKey() {
    const auto key = P256PrivateKey::generate();
    const auto x963 = key.publicKey().x963Representation();
    return PasskeyRegistrationMaterial{base64URLEncode(COSEPublicKeyEncoder::encodeES256(x963)),
                                       base64URLEncode(random->bytes(32)), std::nullopt};
  }

  testing::LocalBackend backend;
  asio::io_context io;
  std::optional<WorkerPool> pool{std::in_place, 2};
  testing::BackendSessions sessions{backend, io, *pool};
  std::shared_ptr<CurlHTTPClient> curl = sessions.curl;
  std::shared_ptr<const Clock> clock = sessions.clock;
  std::shared_ptr<RandomSource> random = sessions.random;
  std::shared_ptr<FixedHostInfo> host = std::make_shared<FixedHostInfo>();
  std::shared_ptr<AuthOverHTTP> auth = sessions.auth;
  std::shared_ptr<SessionManager> sessionManager = sessions.sessionManager;
};

}  // namespace kavori
