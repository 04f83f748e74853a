#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppCoreFixture.hpp"
#include "MacCore/SignIn.hpp"
#include "MacCore/SignInRefusal.hpp"
#include "auth/AuthError.hpp"
#include "testing/ScriptedPasskeySheet.hpp"

namespace kavori {
namespace {

using namespace kavori::testing;
using Outcome = SignInOutcome::Case;

class SignInTest : public AppCoreTest {
 public:
  SignInTest() {
    sheet->answers.setFallback([](const Bytes&) { return phoneAssertion(); });
  }

  SignInOutcome signIn() { return run(flow.signIn()); }
  std::vector<std::string> reported() const { return describe(diagnostics->outcomes()); }

  std::shared_ptr<ScriptedAuthServer> auth = std::make_shared<ScriptedAuthServer>(&journal);
  std::shared_ptr<ScriptedPasskeySheet> sheet = std::make_shared<ScriptedPasskeySheet>();
  std::vector<SessionKey> minted;
  SignIn flow{appSession,
              auth,
              sheet,
              [this] {
                journal.push_back("mint");
                minted.push_back(SessionKey::mint(false));
                return minted.back();
              },
              diagnostics,
              random,
              io.get_executor()};
};

TEST_F(SignInTest, ThePhonesAssertionBeginsASessionBoundToTheNewKey) {
  const SignInOutcome outcome = signIn();
  ASSERT_EQ(outcome.kind(), Outcome::signedIn);
  ASSERT_TRUE(outcome.begun());
  EXPECT_FALSE(outcome.begun()->isEnded());
  ASSERT_EQ(minted.size(), 1u);
  EXPECT_EQ(sessions->held, minted[0]);
  EXPECT_EQ(auth->challengeThumbprints, (std::vector<std::string>{minted[0].thumbprint()}));
  EXPECT_EQ(sheet->challenges, (std::vector<Bytes>{bytesOf("challenge-1")}));
  EXPECT_EQ(auth->grants, (std::vector<SignInAssertion>{phoneAssertion()}));
  EXPECT_EQ(reported(), (std::vector<std::string>{"run started", "run completed"}));
  // The credential set is open for the new session.
  EXPECT_NE(run(passkeys->credentialSet().runPass(ada(), wanting({}), minted[0].thumbprint())),
            std::nullopt);
}

TEST_F(SignInTest, APriorSessionIsSignedOutAndThePasskeysClearedBeforeTheKeyIsMinted) {
  signIn();
  journal.clear();
  const std::int64_t closes = passkeys->closes();
  ASSERT_EQ(signIn().kind(), Outcome::signedIn);
  EXPECT_EQ(journal, (std::vector<std::string>{"signOut", "mint", "challenge", "grant", "begin"}));
  EXPECT_EQ(passkeys->closes(), closes + 1);
  EXPECT_EQ(sessions->held, minted[1]);

  // Nothing held: the reset only.
  run(appSession->signOut());
  journal.clear();
  signIn();
  EXPECT_EQ(journal.front(), "mint");
}

TEST_F(SignInTest, DismissingTheSheetCancelsWithoutATokenRequest) {
  sheet->answers.queueValue(std::nullopt);
  EXPECT_EQ(signIn().kind(), Outcome::cancelled);
  EXPECT_TRUE(auth->grants.empty());
  EXPECT_FALSE(sessions->held);
  EXPECT_EQ(reported(), (std::vector<std::string>{"run started", "run cancelled"}));
}

TEST_F(SignInTest, AnExpiredChallengeIsFetchedAgainOnceForTheSameKey) {
  auth->sessions.queueFailure(SignInRefusal::challengeExpired());
  ASSERT_EQ(signIn().kind(), Outcome::signedIn);
  ASSERT_EQ(minted.size(), 1u) << "no second key";
  EXPECT_EQ(auth->challengeThumbprints,
            (std::vector<std::string>{minted[0].thumbprint(), minted[0].thumbprint()}));
  EXPECT_EQ(sheet->challenges,
            (std::vector<Bytes>{bytesOf("challenge-1"), bytesOf("challenge-2")}));
  EXPECT_EQ(auth->grantThumbprints.size(), 2u);
  EXPECT_EQ(sessions->held, minted[0]);
  EXPECT_EQ(reported(), (std::vector<std::string>{"run started", "run completed"}));
}

TEST_F(SignInTest, EachFailureEndsAsItsOutcomeWithItsReport) {
  struct Row {
    const char* name;
    std::function<void(SignInTest&)> script;
    Outcome outcome;
    const char* report;
    std::size_t sheets;
  };
  const std::vector<Row> rows = {
      {"expired twice",
       [](SignInTest& t) {
         t.auth->sessions.queueFailure(SignInRefusal::challengeExpired());
         t.auth->sessions.queueFailure(SignInRefusal::challengeExpired());
       },
       Outcome::failed, "run refused SignInRefusal.challengeExpired", 2},
      {"credential not accepted",
       [](SignInTest& t) { t.auth->sessions.queueFailure(SignInRefusal::credentialNotAccepted()); },
       Outcome::personalPasskeyRefused, "run refused SignInRefusal.credentialNotAccepted", 1},
      {"assertion invalid",
       [](SignInTest& t) { t.auth->sessions.queueFailure(SignInRefusal::assertionInvalid()); },
       Outcome::failed, "run failed SignInRefusal.assertionInvalid", 1},
      // Only the grant's expired challenge is tried again.
      {"challenge request expired",
       [](SignInTest& t) { t.auth->challenges.queueFailure(SignInRefusal::challengeExpired()); },
       Outcome::failed, "run refused SignInRefusal.challengeExpired", 0},
      {"sheet failed",
       [](SignInTest& t) { t.sheet->answers.queueFailure(std::runtime_error("sheet showing")); },
       Outcome::failed, nullptr, 1},
      {"token exchange failed",
       [](SignInTest& t) { t.auth->sessions.queueFailure(AuthError::tokenExchangeFailed("500")); },
       Outcome::failed, nullptr, 1},
      {"session not stored",
       [](SignInTest& t) {
         t.sessions->beginFailure = std::make_exception_ptr(SessionBeginFailure());
       },
       Outcome::failed, "run failed SessionBeginFailure.storeUnavailable", 1},
  };
  for (const auto& row : rows) {
    row.script(*this);
    const std::size_t sheets = sheet->challenges.size();
    const std::size_t outcomes = diagnostics->outcomes().size();
    EXPECT_EQ(signIn().kind(), row.outcome) << row.name;
    EXPECT_FALSE(sessions->held) << row.name;
    EXPECT_EQ(sheet->challenges.size() - sheets, row.sheets) << row.name;
    const auto now = reported();
    ASSERT_EQ(now.size(), outcomes + 2) << row.name;
    EXPECT_EQ(now[outcomes], "run started") << row.name;
    if (row.report) {
      EXPECT_EQ(now.back(), row.report) << row.name;
    } else {
      EXPECT_EQ(now.back().rfind("run failed ", 0), 0u) << row.name << ": " << now.back();
    }
    sessions->beginFailure = nullptr;
  }
}

}  // namespace
}  // namespace kavori
