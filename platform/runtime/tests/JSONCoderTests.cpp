#include <gtest/gtest.h>

#include "platform/JSONCoder.hpp"

namespace kavori {
namespace {

TEST(JSONCoder, WritesAsThePlatformCoderDoes) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["termsOfUse"] = "https://www.example.org/terms";
  value["expiresAt"] = 788918400.0;
  value["renewedAt"] = 788918400.25;
  value["count"] = 3;
  value["text"] = "a\"b\\c\n\x01é";
  value["list"] = nlohmann::ordered_json::array({true, nullptr});
  EXPECT_EQ(
      encodePlatformJSON(value),
      R"({"termsOfUse":"https:\/\/www.example.org\/terms","expiresAt":788918400,"renewedAt":788918400.25,)"
      R"("count":3,"text":"a\"b\\c\n\u0001é","list":[true,null]})");
}

TEST(JSONCoder, DoublesReadBackBitForBit) {
  for (const double d : {0.1, 1.0 / 3.0, 788918400.123456789, -63114076800.0, 1e300}) {
    nlohmann::ordered_json value = d;
    EXPECT_EQ(nlohmann::json::parse(encodePlatformJSON(value)).get<double>(), d);
  }
}

TEST(JSONCoder, RefusesNonFiniteNumbers) {
  EXPECT_THROW(encodePlatformJSON(nlohmann::ordered_json(std::nan(""))), std::invalid_argument);
}

}  // namespace
}  // namespace kavori
