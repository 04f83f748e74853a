#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "GraphQLClient/DPoPChallenge.hpp"

namespace kavori {
namespace {

TEST(DPoPChallengeTest, ReadsTheErrorParameterOfTheFirstDPoPChallenge) {
  struct Row {
    std::string value;
    std::optional<DPoPChallenge> expected;
  };
  const auto token = DPoPChallenge::invalidToken;
  const auto proof = DPoPChallenge::invalidDPoPProof;
  const std::vector<Row> rows = {
      {R"(DPoP error="invalid_token")", token},
      {R"(Bearer realm="api", DPoP algs="ES256", error="invalid_dpop_proof", error_description="bad")",
       proof},
      {R"(DPoP realm="a,b", error="invalid_token")", token},
      {R"(Bearer error="invalid_token")", std::nullopt},
      {R"(DPoP error="insufficient_scope")", std::nullopt},
      {R"(dpop error="invalid_token")", token},
      {R"(DPOP error="invalid_dpop_proof")", proof},
      {R"(DPoP error="INVALID_TOKEN")", std::nullopt},
      {R"(DPoP error=invalid_token)", std::nullopt},
      {R"(DPoP error="invalid_token)", std::nullopt},
      {R"(DPoP error="")", std::nullopt},
      {R"(DPoP)", std::nullopt},
      {"", std::nullopt},
      // Read as name=value pairs: neither a parameter whose name ends in
      // "error" nor a quoted value holding the text stands for the error.
      {R"(DPoP x_error="invalid_token", error="invalid_dpop_proof")", proof},
      {R"(DPoP x_error="invalid_token")", std::nullopt},
      {R"(DPoP realm="error=", error="invalid_dpop_proof")", proof},
      {R"(DPoP error_description="use error=\"invalid_token\"")", std::nullopt},
      {R"(DPoP algs="ES256",error="invalid_token")", token},
      {R"(DPoP error = "invalid_token")", token},
      // The first DPoP challenge decides, also when it names no error.
      {R"(DPoP algs="ES256", DPoP error="invalid_token")", std::nullopt},
      {R"(Basic realm="x", Bearer, DPoP error="invalid_dpop_proof")", proof},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(parseDPoPChallenge(row.value), row.expected) << row.value;
  }
}

TEST(DPoPChallengeTest, AnAnswersSeveralFieldsAreOneListAndNamesMatchInAnyCase) {
  HTTPResponse answer;
  answer.status = 401;
  EXPECT_EQ(parseDPoPChallenge(answer), std::nullopt);
  answer.headers = {{"www-authenticate", R"(Bearer realm="api")"},
                    {"X-Other", R"(DPoP error="invalid_token")"},
                    {"WWW-Authenticate", R"(DPoP error="invalid_dpop_proof")"}};
  EXPECT_EQ(parseDPoPChallenge(answer), DPoPChallenge::invalidDPoPProof);
}

TEST(DPoPChallengeTest, AnAnswerWithAHundredThousandFieldsIsReadInOnePass) {
  // Joined by copying the list so far for every field, these took minutes.
  HTTPResponse answer;
  answer.status = 401;
  answer.headers.assign(100000, {"WWW-Authenticate", "Bearer"});
  answer.headers.emplace_back("WWW-Authenticate", R"(DPoP error="invalid_token")");
  EXPECT_EQ(parseDPoPChallenge(answer), DPoPChallenge::invalidToken);
}

TEST(DPoPChallengeTest, SplitsAValueIntoChallengesAtCommasOutsideQuotes) {
  using Challenges = std::vector<std::string>;
  EXPECT_EQ(
      splitAuthenticateChallenges(
          R"(Bearer realm="api", DPoP algs="ES256", error="invalid_dpop_proof", error_description="bad")"),
      (Challenges{R"(Bearer realm="api")",
                  R"(DPoP algs="ES256", error="invalid_dpop_proof", error_description="bad")"}));
  EXPECT_EQ(splitAuthenticateChallenges(R"(DPoP realm="a,b",	error="x" ,, Basic)"),
            (Challenges{R"(DPoP realm="a,b", error="x")", "Basic"}));
  EXPECT_EQ(splitAuthenticateChallenges(R"(error="x", DPoP)"), (Challenges{R"(error="x")", "DPoP"}))
      << "a parameter first still makes a challenge of its own";
  EXPECT_EQ(splitAuthenticateChallenges(" , "), Challenges{});

  EXPECT_TRUE(opensChallenge("DPoP"));
  EXPECT_TRUE(opensChallenge(R"(DPoP error="x")"));
  EXPECT_FALSE(opensChallenge(R"(error="x")"));
  EXPECT_FALSE(opensChallenge(R"(=x)"));
  EXPECT_FALSE(opensChallenge(""));
}

}  // namespace
}  // namespace kavori
