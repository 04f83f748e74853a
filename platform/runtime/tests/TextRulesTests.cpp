#include <gtest/gtest.h>

#include <compare>
#include <string>

#include "platform/LocalizedCollator.hpp"
#include "platform/Unicode.hpp"

namespace kavori {
namespace {

TEST(LocalizedCollatorTest, CaseIsIgnoredAccentsAndLettersAreNot) {
  struct Case {
    const char* a;
    const char* b;
    std::weak_ordering order;
  };
  const Case cases[] = {
      {"Alpha", "alpha", std::weak_ordering::equivalent},
      {"ACME CORP", "acme corp", std::weak_ordering::equivalent},
      {"\u00C9cole", "\u00E9cole", std::weak_ordering::equivalent},  // É and é
      {"alpha", "Beta", std::weak_ordering::less},                   // bytes: "B" first
      {"Zeta", "alpha", std::weak_ordering::greater},
      {"emile", "\u00C9mile", std::weak_ordering::less},  // the accent counts after the letters
      {"\u00C9mile", "Ezra", std::weak_ordering::less},   // bytes: "É" last
      {"e\u0301cole", "\u00E9cole", std::weak_ordering::equivalent},  // combining and precomposed
      {"", "a", std::weak_ordering::less},
      {"", "", std::weak_ordering::equivalent},
  };
  for (const char* locale : {"", "C", "POSIX", "C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
    const LocalizedCollator collator(locale);
    for (const auto& c : cases) {
      EXPECT_EQ(collator.compare(c.a, c.b), c.order)
          << "locale \"" << locale << "\": \"" << c.a << "\" and \"" << c.b << "\"";
    }
  }
}

TEST(LocalizedCollatorTest, TheLocaleDecidesTheOrderOfItsLetters) {
  // Ö is an O with an accent in German, a letter after Z in Swedish.
  EXPECT_EQ(LocalizedCollator("de_DE.UTF-8").compare("\u00D6l", "Zug"), std::weak_ordering::less);
  EXPECT_EQ(LocalizedCollator("sv_SE.UTF-8").compare("\u00D6l", "Zug"),
            std::weak_ordering::greater);
  EXPECT_EQ(LocalizedCollator("sv_SE").compare("\u00D6l", "Zug"), std::weak_ordering::greater);
  EXPECT_EQ(LocalizedCollator("sv-SE").compare("\u00D6l", "Zug"), std::weak_ordering::greater);
  EXPECT_EQ(LocalizedCollator("sv_SE.UTF-8").locale(), "sv_SE");
  EXPECT_EQ(LocalizedCollator("C").locale(), "");
  EXPECT_EQ(LocalizedCollator("").locale(), "");
}

TEST(LocalizedCollatorTest, TextThatIsNotUTF8StillCompares) {
  const LocalizedCollator collator("");
  EXPECT_EQ(collator.compare("a\xff", "a\xff"), std::weak_ordering::equivalent);
  EXPECT_NE(collator.compare("a\xff", "b"), std::weak_ordering::greater);
}

TEST(TextRulesTest, WellFormedUTF8) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\u00D6rebro \U0001F600", true},
      {"\xff", false},
      {"\xc3", false},              // cut short
      {"\xc0\xaf", false},          // overlong "/"
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
      {"a\x80z", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUTF8(c.text), c.valid) << c.text;
  EXPECT_TRUE(isValidUTF8(std::string("nul\0inside", 10)));
}

TEST(TextRulesTest, FirstCharacterAndUpperCase) {
  EXPECT_EQ(firstCharacter(""), "");
  EXPECT_EQ(firstCharacter("abc"), "a");
  EXPECT_EQ(firstCharacter("e\u0301x"), "e\u0301");
  EXPECT_EQ(firstCharacter("\U0001F469\u200D\U0001F469\u200D\U0001F467!"),
            "\U0001F469\u200D\U0001F469\u200D\U0001F467");
  EXPECT_EQ(uppercased("stra\u00DFe"), "STRASSE");
  EXPECT_EQ(uppercased("istanbul"), "ISTANBUL");
  EXPECT_EQ(uppercased("\uFB01"), "FI");
  EXPECT_EQ(uppercased(""), "");
}

}  // namespace
}  // namespace kavori
