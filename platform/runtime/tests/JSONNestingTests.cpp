#include <gtest/gtest.h>

#include <string>

#include "platform/DecodingError.hpp"
#include "platform/JSONDecoding.hpp"
#include "platform/JSONNesting.hpp"

namespace kavori {
namespace {

using Json = nlohmann::json;

std::optional<Json> parsed(const std::string& text) {
  return parseJSONWithinNesting<Json>(text.begin(), text.end());
}

std::string nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(JSONNesting, ReadsWhatTheLibraryReadsUpToTheLimitAndNothingDeeper) {
  for (const char* text : {R"({"a":[1,2.5,{"b":null}],"c":"\u00e9"})", "5", "[]", R"("x")"}) {
    EXPECT_EQ(parsed(text), Json::parse(text)) << text;
  }
  for (const std::string& text : {std::string(), std::string("[1,"), std::string("{} x"),
                                  std::string("1e400"), std::string("\"\xff\"")}) {
    EXPECT_EQ(parsed(text), std::nullopt) << text;
  }

  const std::size_t limit = jsonNestingLimit;
  EXPECT_TRUE(parsed(nested(limit)));
  EXPECT_FALSE(parsed(nested(limit + 1)));
  std::string objects;
  for (std::size_t i = 0; i < limit; ++i) objects += R"({"a":)";
  EXPECT_TRUE(parsed(objects + "1" + std::string(limit, '}')));
  EXPECT_FALSE(parsed(objects + "[1]" + std::string(limit, '}')));
  // Ten thousand levels, and a mebibyte of openings that never close.
  EXPECT_FALSE(parsed(nested(10000)));
  EXPECT_FALSE(parsed(std::string(1024 * 1024, '[')));
  EXPECT_FALSE(parsed(std::string(1024 * 1024, '{')));
}

TEST(JSONNesting, TheDecodersDocumentIsBoundTheSameWay) {
  const std::string deep = R"({"a":)" + nested(10000) + "}";
  try {
    JSONDecoding::parse(bytesOf(deep));
    ADD_FAILURE() << "parsed";
  } catch (const DecodingError& error) {
    EXPECT_EQ(error.kind(), DecodingErrorCase::dataCorrupted);
  }
  EXPECT_NO_THROW(JSONDecoding::parse(bytesOf(nested(jsonNestingLimit))));
}

}  // namespace
}  // namespace kavori
