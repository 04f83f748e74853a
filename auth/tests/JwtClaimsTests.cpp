#include <gtest/gtest.h>

#include "AppFoundation/Base64URL.hpp"
#include "auth/JwtClaims.hpp"

namespace kavori {
namespace {

std::string segment(std::string_view json) {
  return base64URLEncode(bytesOf(json));
}

TEST(JwtClaimsTest, ReadsTheSubjectOfAWellShapedToken) {
  const std::string header = segment(R"({"alg":"RS256"})");
  const struct {
    std::string jwt;
    std::optional<std::string> subject;
  } cases[] = {
      {header + "." + segment(R"({"sub":"person-1"})") + ".sig", "person-1"},
      {header + "." +
           segment(R"({"iss":"https://a/","sub":"p/2","aud":["x"],"exp":1,"n":{"sub":3}})") +
           ".sig",
       "p/2"},
      // Neither the header nor the signature is looked at.
      {"." + segment(R"({"sub":"s"})") + ".", "s"},
      {"not base64!." + segment(R"({"sub":"s"})") + ".", "s"},
      // Padding the payload carries anyway is accepted.
      {header + "." + base64Encode(bytesOf(R"({"sub":"ab"})")) + ".sig", "ab"},
      {header + "." + segment(R"({"sub":""})") + ".sig", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JwtClaims::subject(c.jwt), c.subject) << c.jwt;
  }
}

TEST(JwtClaimsTest, AnythingElseHasNoSubject) {
  const std::string header = segment(R"({"alg":"RS256"})");
  const std::string payload = segment(R"({"sub":"person-1"})");
  const std::string cases[] = {
      "",
      header + "." + payload,
      header + "." + payload + ".sig.extra",
      header + "." + payload + "..",
      header + "..sig",
      header + "." + segment(R"({"sub":42})") + ".sig",
      header + "." + segment(R"({"sub":null})") + ".sig",
      header + "." + segment(R"({"name":"no sub"})") + ".sig",
      header + "." + segment(R"(["sub"])") + ".sig",
      header + "." + segment(R"("sub")") + ".sig",
      header + "." + segment(R"({"sub":"a"} trailing)") + ".sig",
      header + "." + segment("{\"sub\":\"\xff\"}") + ".sig",
      // A character outside the alphabet: no payload.
      header + "." + payload.substr(0, payload.size() - 1) + " .sig",
  };
  for (const auto& jwt : cases) {
    EXPECT_EQ(JwtClaims::subject(jwt), std::nullopt) << jwt;
  }
}

}  // namespace
}  // namespace kavori
