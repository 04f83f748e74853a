/*
 * Checks how the keychain access group is derived from a bundle's information dictionary. One test
 * passes in-memory dictionaries through the derivation and pins when the prefix is joined on and
 * when the plain app group comes back. The other reads the app and its plug-in from the build
 * output and expects both to arrive at one group.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "keychain/SharedKeychainAccessGroup.hpp"

namespace kavori {
namespace {

TEST(SharedKeychainAccessGroupTest, IsThePrefixTextJoinedToTheAppGroupElseTheAppGroup) {
  struct Case {
    const char* name;
    // Empty for a bundle that has no information dictionary, which is a separate case from a
    // dictionary without the prefix key.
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

TEST(SharedKeychainAccessGroupTest, TheBuiltProgramsShareTheGroupTheirSettingsName) {
  // As this build laid the bundles out: with no prefix set, the app group alone.
  const std::filesystem::path app = KAVORI_BUILT_APP_BUNDLE;
  const std::string expected = std::string(KAVORI_APP_IDENTIFIER_PREFIX) + KAVORI_APP_GROUP;
  // Both bundles are held to one expected string: programs whose groups differ would not share
  // keychain items.
  for (const auto& bundle :
       {app, app / "Contents" / "PlugIns" / "KavoriCredentialProvider.appex"}) {
    SCOPED_TRACE(bundle.string());
    const DirectoryBundle built(bundle);
    const auto info = built.infoDictionary();
    ASSERT_TRUE(info);
    const std::string* appGroup = info->at("AppGroup").asString();
    // Fatal, because the pointer is dereferenced in the next statement.
    ASSERT_TRUE(appGroup);
    EXPECT_EQ(SharedKeychainAccessGroup::keychainAccessGroup(*appGroup, built), expected);
  }
}

}  // namespace
}  // namespace kavori
