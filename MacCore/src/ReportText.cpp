/*
 * Prepares text for a report, showing single values only when they have an expected shape and
 * putting placeholders where the home folder, computer name and user name stood. The home folder
 * is replaced by exact bytes, the two names as whole words regardless of case. Word matching runs
 * on ICU strings, so its positions are UTF-16 code units, and it steps by code points when the
 * break rules cannot be loaded.
 */
#include "MacCore/ReportText.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <regex>

namespace kavori {
namespace {

// Only a backslash before a dot is an escape in these: a literal dot.
const std::regex& regexFor(ReportText::Pattern pattern) {
  // Being static, the expressions are compiled once, on first use, and the returned reference
  // stays valid.
  static const std::regex bundle(R"([A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+)");
  static const std::regex version(R"([0-9]{1,6}(\.[0-9]{1,6}){0,3})");
  static const std::regex macOSBuild(R"([0-9]{2}[A-Z][0-9]{1,5}[a-z]?)");
  static const std::regex model(R"([A-Za-z]{2,16}[0-9]{1,3},[0-9]{1,3})");
  static const std::regex language(R"([a-z]{2,3}(-[A-Za-z0-9]{2,8}){0,3})");
  static const std::regex site(R"([a-z0-9-]{1,63}(\.[a-z0-9-]{1,63}){1,8})");
  switch (pattern) {
    case ReportText::Pattern::bundle:
      return bundle;
    case ReportText::Pattern::version:
      return version;
    case ReportText::Pattern::macOSBuild:
      return macOSBuild;
    case ReportText::Pattern::model:
      return model;
    case ReportText::Pattern::language:
      return language;
    case ReportText::Pattern::site:
      break;
  }
  return site;
}

// No value of any of the shapes is longer; a longer one is not matched at all.
constexpr std::size_t longestShape = 63 * 9 + 8;

std::unique_ptr<icu::BreakIterator> characterBreaks(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return nullptr;
  breaks->setText(text);
  return breaks;
}

// User-perceived characters (extended grapheme clusters); code points when
// the break rules are missing.
std::size_t characterCount(std::string_view utf8) {
  const auto text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  auto breaks = characterBreaks(text);
  if (!breaks) return static_cast<std::size_t>(text.countChar32());
  std::size_t count = 0;
  // first() stands at the start and is not counted; each next() closes one character, so empty
  // text gives 0.
  for (auto at = breaks->first(); (at = breaks->next()) != icu::BreakIterator::DONE;) ++count;
  return count;
}

// The numeric type also takes in characters that are not plain digits, such as a fraction sign or
// a superscript two.
bool isLetterOrNumber(UChar32 c) {
  return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0 ||
         u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Returns a string because full folding can lengthen a character: "ß" becomes "ss".
icu::UnicodeString folded(UChar32 c) {
  icu::UnicodeString one(c);
  one.foldCase(U_FOLD_CASE_DEFAULT);
  return one;
}

// The end of a case-insensitive occurrence of the folded name starting at
// `start`, if one starts there. Full case folding maps each code point on
// its own, so the text is folded one code point at a time until it is as
// long as the name.
std::optional<int32_t> occurrenceEnd(const icu::UnicodeString& text, int32_t start,
                                     const icu::UnicodeString& foldedName) {
  // With the name "STRASSE", folded to "strasse", the text "Straße" reaches seven units after six
  // code points and matches, so the end is start + 6. When an expansion overshoots, as "ß" does
  // for the name "s", the strings differ and nothing matches.
  icu::UnicodeString seen;
  int32_t at = start;
  while (seen.length() < foldedName.length() && at < text.length()) {
    seen += folded(text.char32At(at));
    at = text.moveIndex32(at, 1);
  }
  if (seen != foldedName) return std::nullopt;
  return at;
}

std::string replacingAll(std::string text, std::string_view found, std::string_view placeholder) {
  // An empty search text would be found at the same place forever.
  if (found.empty()) return text;
  std::string out;
  std::size_t copy = 0;
  for (std::size_t at = text.find(found); at != std::string::npos; at = text.find(found, copy)) {
    out.append(text, copy, at - copy);
    out += placeholder;
    copy = at + found.size();
  }
  out.append(text, copy, std::string::npos);
  return out;
}

}  // namespace

std::string ReportText::tested(const std::optional<std::string>& value, Pattern pattern) {
  if (!value) return "(unknown)";
  // The limit is 575 bytes: nine site labels of 63 and the eight dots between them. It is tested
  // first, so the expression never runs on longer input. regex_match has to cover the whole value,
  // not just a part of it.
  if (value->size() <= longestShape && std::regex_match(*value, regexFor(pattern))) return *value;
  return "(left out, " + std::to_string(characterCount(*value)) + " characters)";
}

std::string ReportText::date(Date date) {
  std::string text = iso8601(date);  // "2026-01-01T09:30:00Z"
  for (char& c : text) {
    if (c == 'T') c = ' ';
  }
  // The example above ends up as "2026-01-01 09:30:00".
  std::erase(text, 'Z');
  return text;
}

std::string ReportText::replacingWholeWords(std::string_view utf8, std::string_view name,
                                            std::string_view placeholder) {
  // An empty name would match everywhere with its end at its start, and the search below could
  // stop advancing.
  if (name.empty()) return std::string(utf8);
  const auto text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  auto foldedName = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  foldedName.foldCase(U_FOLD_CASE_DEFAULT);
  auto breaks = characterBreaks(text);
  // The start of the character after `at`.
  const auto nextCharacter = [&](int32_t at) {
    // following() gives DONE when no boundary is left; moveIndex32 then steps one code point and
    // stops at the end of the text.
    const int32_t next = breaks ? breaks->following(at) : icu::BreakIterator::DONE;
    return next == icu::BreakIterator::DONE ? text.moveIndex32(at, 1) : next;
  };
  const auto previousCharacter = [&](int32_t at) {
    const int32_t previous = breaks ? breaks->preceding(at) : icu::BreakIterator::DONE;
    return previous == icu::BreakIterator::DONE ? text.moveIndex32(at, -1) : previous;
  };

  icu::UnicodeString result;
  // copy is the end of what has been written to the result, search the place to look from. They
  // part when an occurrence is rejected: search moves on, and the skipped text is copied later.
  int32_t copy = 0;
  int32_t search = 0;
  while (search < text.length()) {
    std::optional<int32_t> end;
    int32_t start = search;
    for (; start < text.length(); start = nextCharacter(start)) {
      end = occurrenceEnd(text, start, foldedName);
      if (end) break;
    }
    if (!end) break;
    // Both neighbours must be something other than a letter or number. For the name "Sam", "Sam's"
    // is replaced up to the apostrophe, while "Sample" and "Balsam" stay as they are.
    const bool freeBefore =
        start == 0 || !isLetterOrNumber(text.char32At(previousCharacter(start)));
    const bool freeAfter = *end >= text.length() || !isLetterOrNumber(text.char32At(*end));
    if (freeBefore && freeAfter) {
      result.append(text, copy, start - copy);
      result += icu::UnicodeString::fromUTF8(
          icu::StringPiece(placeholder.data(), static_cast<int32_t>(placeholder.size())));
      copy = search = *end;
    } else {
      // Moves one character past the start, not past the end, so that an occurrence overlapping
      // the rejected one is still found.
      search = nextCharacter(start);
    }
  }
  result.append(text, copy, text.length() - copy);
  std::string out;
  result.toUTF8String(out);
  return out;
}

std::string ReportText::scrubbed(std::string text, const std::optional<std::string>& homeDirectory,
                                 const std::optional<std::string>& computerName,
                                 const std::string& userName) {
  // The folder goes first because its path often contains the user name. With "/Users/sam" and the
  // user "sam", replacing the name first would leave "/Users/(user)", which the exact search for
  // the folder no longer finds.
  if (homeDirectory && !homeDirectory->empty()) {
    text = replacingAll(std::move(text), *homeDirectory, "(home folder)");
  }
  if (computerName && !computerName->empty()) {
    text = replacingWholeWords(text, *computerName, "(computer)");
  }
  if (!userName.empty()) text = replacingWholeWords(text, userName, "(user)");
  return text;
}

// Composes to NFC, so that "e" with a combining accent and the single character "é" become the
// same bytes. If ICU fails, the input comes back unchanged.
std::string ReportText::canonical(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || !nfc) return std::string(utf8);
  const auto text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  const icu::UnicodeString normal = nfc->normalize(text, status);
  if (U_FAILURE(status)) return std::string(utf8);
  std::string out;
  normal.toUTF8String(out);
  return out;
}

}  // namespace kavori
