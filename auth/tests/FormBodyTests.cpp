#include <gtest/gtest.h>

#include <string>

#include "auth/FormBody.hpp"
#include "auth/OAuthClient.hpp"

namespace kavori {
namespace {

std::string encoded(const FormFields& fields) {
  return textOf(FormBody::encoded(fields));
}

TEST(FormBodyTest, EscapesValuesByteByByteAndKeepsTheFieldOrder) {
  struct Case {
    const char* what;
    FormFields fields;
    std::string body;
  };
  const Case cases[] = {
      {"reserved characters", {{"a", "x y"}, {"b", "1+2/3=4"}}, "a=x%20y&b=1%2B2%2F3%3D4"},
      {"the order is the caller's", {{"z", "1"}, {"a", "2"}, {"m", "3"}}, "z=1&a=2&m=3"},
      {"unreserved marks", {{"k", "-._*~"}}, "k=-._*%7E"},
      {"ampersand and percent", {{"k", "a&b%c"}}, "k=a%26b%25c"},
      {"letters, marks and numbers of any script stay", {{"k", "é漢ж\u0301٣"}}, "k=é漢ж\u0301٣"},
      {"symbols and punctuation beyond ASCII are escaped",
       {{"k", "€😀"}},
       "k=%E2%82%AC%F0%9F%98%80"},
      {"controls", {{"k", std::string("a\0\n", 3)}}, "k=a%00%0A"},
      {"bytes that are no UTF-8", {{"k", "a\xFF\xC3"}}, "k=a%FF%C3"},
      {"names go unchanged", {{"a b&c=", "v"}}, "a b&c==v"},
      {"an empty value", {{"k", ""}, {"l", ""}}, "k=&l="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoded(c.fields), c.body) << c.what;
  }
}

TEST(FormBodyTest, NoFieldsGiveNoBytes) {
  EXPECT_TRUE(FormBody::encoded({}).empty());
}

TEST(OAuthClientTest, TheTokenEndpointIsTwoPathComponentsUnderTheBase) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://auth.example", "https://auth.example/connect/token"},
      {"https://auth.example/", "https://auth.example/connect/token"},
      {"https://auth.example/auth", "https://auth.example/auth/connect/token"},
      {"https://auth.example/auth/", "https://auth.example/auth/connect/token"},
      {"http://127.0.0.1:8080/a/b", "http://127.0.0.1:8080/a/b/connect/token"},
  };
  for (const auto& [base, endpoint] : cases) {
    EXPECT_EQ(OAuthClient::tokenEndpoint(*URL::parse(base)).absoluteString(), endpoint) << base;
  }
}

}  // namespace
}  // namespace kavori
