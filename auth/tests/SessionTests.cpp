/*
 * Checks the value types of authentication by comparing hand-made instances: sessions, the result
 * of loading one, token outcomes and errors. Two keys with the same bytes but different backings
 * run through the cases, because they must count as different keys wherever keys are compared. The
 * tests need no store, file or clock.
 */
#include <gtest/gtest.h>

#include "auth/AuthError.hpp"
#include "auth/Session.hpp"
#include "auth/SessionLoad.hpp"
#include "auth/TokenOutcome.hpp"

namespace kavori {
namespace {

// Has to stay above the two keys: constants in one file are initialised from top to bottom, and
// both are built from these bytes.
const Bytes keyBytes(32, 7);
const SessionKey softwareKey(SessionKey::Backing::software(keyBytes));
// The same bytes under the other case: another key.
const SessionKey enclaveKey(SessionKey::Backing::secureEnclave(keyBytes));

// The expiry (500) and the subject are fixed and the rest have defaults, so a test spells out only
// the field it is about. Changing those two takes the full constructor.
Session session(std::optional<std::string> refreshToken = "refresh", double renewedAt = 100,
                SessionKey key = softwareKey, std::string accessToken = "access") {
  return Session(std::move(accessToken), std::move(refreshToken), Date{500}, "subject",
                 std::move(key), Date{renewedAt});
}

TEST(SessionTest, EqualityComparesEveryField) {
  const Session base = session();
  EXPECT_EQ(base, session());
  // Each variant differs from the base in a single field, and together they cover all six, the
  // refresh token both as missing and as different. A field left out of the comparison would make
  // its variant equal to the base.
  const Session variants[] = {
      session(std::nullopt),
      session("other refresh"),
      session("refresh", 101),
      session("refresh", 100, enclaveKey),
      session("refresh", 100, softwareKey, "other access"),
      Session("access", "refresh", Date{501}, "subject", softwareKey, Date{100}),
      Session("access", "refresh", Date{500}, "other subject", softwareKey, Date{100}),
  };
  for (const Session& variant : variants) EXPECT_NE(variant, base);
  EXPECT_EQ(session(std::nullopt), session(std::nullopt));
}

TEST(SessionTest, ARenewalHasTheSameKeyAndAStrictlyLaterRenewalTime) {
  // Only the key and the renewal time decide; tokens may change or disappear. 101 over 100 is a
  // renewal, while 100 over 100 is not, so a session never renews itself.
  const struct {
    const char* name;
    Session newer;
    Session older;
    bool isRenewal;
  } cases[] = {
      {"later, same key", session("r", 101), session("r", 100), true},
      {"earlier, same key", session("r", 100), session("r", 101), false},
      {"same time", session("r", 100), session("r", 100), false},
      {"later, new tokens", session("new", 101, softwareKey, "new access"),
       session(std::nullopt, 100), true},
      {"later, refresh token dropped", session(std::nullopt, 101), session("r", 100), true},
      {"later, same bytes as an enclave key", session("r", 101, enclaveKey), session("r", 100),
       false},
      {"later, another key",
       session("r", 101, SessionKey(SessionKey::Backing::software(Bytes(32, 8)))),
       session("r", 100), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.newer.isRenewal(c.older), c.isRenewal) << c.name;
  }
}

TEST(SessionLoadTest, EqualityIsTheCaseAndTheSession) {
  EXPECT_EQ(SessionLoad::present(session()), SessionLoad::present(session()));
  EXPECT_NE(SessionLoad::present(session()), SessionLoad::present(session(std::nullopt)));
  EXPECT_EQ(SessionLoad::absent(), SessionLoad::absent());
  EXPECT_NE(SessionLoad::absent(), SessionLoad::unreadable());
  EXPECT_EQ(SessionLoad::present(session()).session(), session());
  // A load without a session gives an empty optional, so asking for one does not throw.
  EXPECT_EQ(SessionLoad::unreadable().session(), std::nullopt);
}

TEST(TokenOutcomeTest, ATokenIsEqualOnlyWithTheSameTextAndKey) {
  EXPECT_EQ(TokenOutcome::token("t", softwareKey), TokenOutcome::token("t", softwareKey));
  // The text is the same and so are the key bytes; the backing alone makes the outcomes differ.
  EXPECT_NE(TokenOutcome::token("t", softwareKey), TokenOutcome::token("t", enclaveKey));
  EXPECT_NE(TokenOutcome::token("t", softwareKey), TokenOutcome::token("u", softwareKey));
  EXPECT_NE(TokenOutcome::unauthenticated(), TokenOutcome::temporarilyUnavailable());
  EXPECT_EQ(TokenOutcome::token("t", enclaveKey).tokenPayload()->signedBy, enclaveKey);
}

TEST(AuthErrorTest, CasesCompareWithTheirStatusAndNoneIsThePersonsCancellation) {
  EXPECT_EQ(AuthError::tokenExchangeFailed("503"), AuthError::tokenExchangeFailed("503"));
  EXPECT_NE(AuthError::tokenExchangeFailed("503"), AuthError::tokenExchangeFailed("500"));
  EXPECT_NE(AuthError::refreshRejected(), AuthError::refreshTokenMissing());

  const AuthError all[] = {AuthError::tokenExchangeFailed("400"), AuthError::invalidResponse(),
                           AuthError::refreshTokenMissing(), AuthError::refreshRejected(),
                           AuthError::networkTimeout()};
  for (const AuthError& error : all) {
    // Looks at the error through its base type, so the casts below ask at run time what the object
    // is. Each gives null when the error does not belong to that category.
    const Error& asError = error;
    EXPECT_FALSE(error.isPersonCancellation()) << asError.description();
    EXPECT_EQ(dynamic_cast<const Refusal*>(&asError), nullptr);
    EXPECT_EQ(dynamic_cast<const NamedFailure*>(&asError), nullptr);
    EXPECT_EQ(dynamic_cast<const SystemicFailure*>(&asError), nullptr);
    EXPECT_EQ(dynamic_cast<const SessionEndFailure*>(&asError), nullptr);
  }
  // The status passed in when the error was made, here "400", appears in brackets after the name
  // of the case.
  EXPECT_EQ(all[0].description(), "AuthError.tokenExchangeFailed(400)");
}

}  // namespace
}  // namespace kavori
