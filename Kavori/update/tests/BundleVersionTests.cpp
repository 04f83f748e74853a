#include <gtest/gtest.h>

#include <compare>

#include "Kavori/BundleVersion.hpp"

namespace kavori {
namespace {

BundleVersion v(std::string_view version, std::string_view build) {
  const auto parsed = BundleVersion::parse(version, build);
  EXPECT_TRUE(parsed) << version << " (" << build << ")";
  return parsed.value_or(*BundleVersion::parse("0", "0"));
}

TEST(BundleVersionTest, VersionsCompareNumberByNumberThenByBuild) {
  struct Case {
    std::string_view older[2];
    std::string_view newer[2];
  };
  const Case cases[] = {
      {{"1.9.0", "1"}, {"1.10.0", "1"}},  // numbers, not text
      {{"1.2", "7"}, {"1.2.1", "1"}},     // the version decides before the build
      {{"1.2.0", "9"}, {"1.2.0", "10"}},  // then the build
      {{"1.2.0", "118"}, {"1.2.0", "118.1"}},
      {{"0.0.0", "1"}, {"0.0.1", "1"}},  // a local build is older than any release
      {{"2", "1"}, {"10", "1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.older[0]) + " < " + std::string(c.newer[0]));
    EXPECT_LT(v(c.older[0], c.older[1]), v(c.newer[0], c.newer[1]));
    EXPECT_GT(v(c.newer[0], c.newer[1]), v(c.older[0], c.older[1]));
  }
  // A missing number is 0, leading zeros are the same number.
  EXPECT_EQ(v("1.4", "3"), v("1.4.0", "3.0"));
  EXPECT_EQ(v("01.004", "3"), v("1.4", "03"));
  EXPECT_EQ(v("999999999999999999", "1"), v("999999999999999999.0", "1"));
}

TEST(BundleVersionTest, OnlyDottedNumbersAreVersions) {
  for (const auto& [version, build] : std::initializer_list<std::pair<const char*, const char*>>{
           {"", "1"},
           {"1.2.0", ""},
           {"1..2", "1"},
           {"1.2.", "1"},
           {".1", "1"},
           {"1.2.0-beta", "1"},
           {"v1.2", "1"},
           {" 1.2", "1"},
           {"1.2", "+3"},
           {"1.2", "-3"},
           {"1234567890123456789", "1"},  // 19 digits: beyond what is compared exactly
       }) {
    EXPECT_FALSE(BundleVersion::parse(version, build)) << "'" << version << "' '" << build << "'";
  }
}

}  // namespace
}  // namespace kavori
