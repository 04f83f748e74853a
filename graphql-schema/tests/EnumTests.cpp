/*
 * Checks how the generated enum PersonAttributeType and its wrapper turn received text into cases
 * and back. A table of texts goes through the wrapper and through the plain lookup, which must
 * agree. The remaining tests fix the case list, the raw values, and equality and hashing by text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "graphql-schema/generated/PersonAttributeType.hpp"

namespace kavori::GraphQLSchema {
namespace {

using Wrapper = graphql::GraphQLEnum<PersonAttributeType>;

TEST(Enums, ListedTextsGiveTheirCaseAndOthersTheFallback) {
  const struct {
    const char* text;
    std::optional<PersonAttributeType> listed;
  } cases[] = {
      {"EMAIL", PersonAttributeType::email},
      {"PHONE", PersonAttributeType::phone},
      {"phone", std::nullopt},   // case-sensitive
      {"PHONE ", std::nullopt},  // whole text
      {"POSTAL_ADDRESS", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Wrapper wrapper(c.text);
    EXPECT_EQ(wrapper.value(), c.listed);
    EXPECT_EQ(wrapper.isFallback(), !c.listed.has_value());
    // The text is kept as received, and is also the JSON form.
    EXPECT_EQ(wrapper.rawValue(), c.text);
    EXPECT_EQ(wrapper.jsonValue(), c.text);
    // The lookup without a wrapper reports an unlisted text as nullopt and does not keep it.
    EXPECT_EQ(graphql::enumFromRawValue<PersonAttributeType>(c.text), c.listed);
  }
}

TEST(Enums, CasesInDeclarationOrderWithTheirRawValues) {
  EXPECT_EQ(graphql::allCases<PersonAttributeType>(),
            (std::array{PersonAttributeType::email, PersonAttributeType::phone}));
  EXPECT_EQ(graphql::rawValue(PersonAttributeType::email), "EMAIL");
  EXPECT_EQ(graphql::rawValue(PersonAttributeType::phone), "PHONE");
  // Checked while compiling, so a wider underlying type stops the build.
  static_assert(sizeof(PersonAttributeType) == 1);
  EXPECT_EQ(graphql::toInputValue(PersonAttributeType::phone).jsonValue(), "PHONE");
}

TEST(Enums, WrappersCompareAndHashByText) {
  EXPECT_EQ(Wrapper(PersonAttributeType::phone), Wrapper("PHONE"));
  EXPECT_EQ(Wrapper("PHONE"), PersonAttributeType::phone);
  // "phone" is held as a fallback, so it differs from the case whose raw value is "PHONE".
  EXPECT_FALSE(Wrapper("phone") == PersonAttributeType::phone);
  EXPECT_EQ(Wrapper("X"), Wrapper("X"));
  EXPECT_EQ(std::hash<Wrapper>{}(Wrapper("PHONE")),
            std::hash<Wrapper>{}(Wrapper(PersonAttributeType::phone)));
  // A bare case hashes as its raw text does.
  EXPECT_EQ(std::hash<PersonAttributeType>{}(PersonAttributeType::email),
            std::hash<std::string_view>{}("EMAIL"));
}

}  // namespace
}  // namespace kavori::GraphQLSchema
