#include <gtest/gtest.h>

#include <compare>
#include <string>

#include "platform/LocalizedCollator.hpp"

namespace kavori {
namespace {

TEST(LocalizedCollatorTest, NumbersByValueCompareAsTheNumbersTheySpell) {
  using Numbers = LocalizedCollator::Numbers;
  for (const std::string locale : {"", "en_US.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    const LocalizedCollator byValue(locale, Numbers::byValue);
    EXPECT_EQ(byValue.compare("Org 9", "Org 10"), std::weak_ordering::less);
    EXPECT_EQ(byValue.compare("Org 10", "Beta"), std::weak_ordering::greater);
    EXPECT_EQ(byValue.compare("org 10", "Org 10"), std::weak_ordering::equivalent);
    EXPECT_EQ(LocalizedCollator(locale).compare("Org 9", "Org 10"), std::weak_ordering::greater)
        << "as text by default";
  }
}

}  // namespace
}  // namespace kavori
