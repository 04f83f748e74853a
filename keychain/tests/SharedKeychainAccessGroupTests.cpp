#include <gtest/gtest.h>

#include "keychain/SharedKeychainAccessGroup.hpp"

namespace kavori {
namespace {

TEST(SharedKeychainAccessGroupTest, IsThePrefixTextJoinedToTheAppGroupElseTheAppGroup) {
  struct Case {
    const char* name;
    std::optional<PlistDictionary> info;
    const char* group;
  };
  const Case cases[] = {
      {"prefix", PlistDictionary{{"AppIdentifierPrefix", "ABCDE12345."}},
       "ABCDE12345.group.org.kavori"},
      {"prefix joined as it is", PlistDictionary{{"AppIdentifierPrefix", " P"}},
       " Pgroup.org.kavori"},
      {"empty prefix", PlistDictionary{{"AppIdentifierPrefix", ""}}, "group.org.kavori"},
      {"prefix absent", PlistDictionary{{"AppGroup", "group.org.kavori"}}, "group.org.kavori"},
      {"prefix not text", PlistDictionary{{"AppIdentifierPrefix", 12345}}, "group.org.kavori"},
      {"prefix as data", PlistDictionary{{"AppIdentifierPrefix", bytesOf("ABCDE12345.")}},
       "group.org.kavori"},
      {"no information dictionary", std::nullopt, "group.org.kavori"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        SharedKeychainAccessGroup::keychainAccessGroup("group.org.kavori", InMemoryBundle(c.info)),
        c.group);
  }
}

}  // namespace
}  // namespace kavori
