#include <gtest/gtest.h>

#include <functional>

#include "BackendFixture.hpp"
#include "MacCore/SignInRefusal.hpp"
#include "auth/AuthError.hpp"

namespace kavori {
namespace {

// The case of the error of type E that `call` throws; nothing when it
// throws none (or another type, which fails the test).
template <class E>
std::optional<typename E::CaseType> caseThrownBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const E& error) {
    return error.kind();
  } catch (const std::exception& error) {
    ADD_FAILURE() << "thrown instead: " << errorTypeName(error) << " " << error.what();
  }
  return std::nullopt;
}

using TokenEndpointTest = BackendTest;

TEST_F(TokenEndpointTest, SignInRefreshAndRevocationThroughTheAppsAdapter) {
  const SessionKey key = SessionKey::mint(false);
  const Session session = signIn(key);
  EXPECT_EQ(session.subject(), "person-ada");
  ASSERT_TRUE(session.refreshToken());
  EXPECT_EQ(session.sessionKey(), key);
  // The server's lifetime of an access token, counted from the receipt.
  EXPECT_EQ(session.accessTokenExpiresAt().timeIntervalSince1970() -
                session.renewedAt().timeIntervalSince1970(),
            600);

  // A refresh: a new access token, the refresh token kept (the server keeps
  // it good), the same subject and key.
  const Session renewed = run(auth->refresh(session));
  EXPECT_NE(renewed.accessToken(), session.accessToken());
  EXPECT_EQ(renewed.refreshToken(), session.refreshToken());
  EXPECT_EQ(renewed.subject(), session.subject());
  EXPECT_EQ(renewed.sessionKey(), key);
  // The earlier refresh token is still good: the daily pass relies on it.
  EXPECT_NO_THROW(run(auth->refresh(session)));

  // Revoked, the refresh token is refused as a rejected refresh.
  run(auth->revoke(*session.refreshToken()));
  EXPECT_EQ(caseThrownBy<AuthError>([&] { run(auth->refresh(renewed)); }),
            AuthErrorCase::refreshRejected);
}

TEST_F(TokenEndpointTest, SignInRefusalsReachTheAppAsTheirCases) {
  const SessionKey key = SessionKey::mint(false);
  const Bytes challenge = run(auth->signInChallenge(key));
  const SignInAssertion assertion = assertionFor(challenge);
  ASSERT_NO_THROW(run(auth->signIn(assertion, key)));
  // The same challenge again: it was used.
  EXPECT_EQ(caseThrownBy<SignInRefusal>([&] { run(auth->signIn(assertion, key)); }),
            SignInRefusalCase::challengeExpired);

  // A challenge past its time.
  const SignInAssertion late = assertionFor(run(auth->signInChallenge(key)));
  EXPECT_EQ(backend.expireChallenges(), 1);
  EXPECT_EQ(caseThrownBy<SignInRefusal>([&] { run(auth->signIn(late, key)); }),
            SignInRefusalCase::challengeExpired);

  // A challenge bound to another session key than the one proving the grant.
  const SignInAssertion others = assertionFor(run(auth->signInChallenge(SessionKey::mint(false))));
  EXPECT_EQ(caseThrownBy<SignInRefusal>([&] { run(auth->signIn(others, key)); }),
            SignInRefusalCase::assertionInvalid);

  // A passkey the server does not know.
  SignInAssertion unknown = assertionFor(run(auth->signInChallenge(key)));
  unknown.credentialId = Bytes(32, 7);
  EXPECT_EQ(caseThrownBy<SignInRefusal>([&] { run(auth->signIn(unknown, key)); }),
            SignInRefusalCase::credentialNotAccepted);

  // A signature over other bytes.
  SignInAssertion forged = assertionFor(run(auth->signInChallenge(key)));
  forged.authenticatorData.back() ^= 1;
  EXPECT_EQ(caseThrownBy<SignInRefusal>([&] { run(auth->signIn(forged, key)); }),
            SignInRefusalCase::assertionInvalid);
}

TEST_F(TokenEndpointTest, AGrantRevokedOnTheServerRejectsTheRefresh) {
  const Session session = signIn();
  EXPECT_EQ(backend.revokeGrants(session.sessionKey().thumbprint()), 1);
  EXPECT_EQ(caseThrownBy<AuthError>([&] { run(auth->refresh(session)); }),
            AuthErrorCase::refreshRejected);
}

class RotatingTokenEndpointTest : public BackendTest {
 protected:
  RotatingTokenEndpointTest() : BackendTest({.rotateRefreshTokens = true}) {}
};

TEST_F(RotatingTokenEndpointTest, ARefreshTokenStopsWorkingOnceItWasReplaced) {
  const Session session = signIn();
  const Session renewed = run(auth->refresh(session));
  EXPECT_NE(renewed.refreshToken(), session.refreshToken());
  EXPECT_NO_THROW(run(auth->refresh(renewed)));
  EXPECT_EQ(caseThrownBy<AuthError>([&] { run(auth->refresh(session)); }),
            AuthErrorCase::refreshRejected);
}

}  // namespace
}  // namespace kavori
