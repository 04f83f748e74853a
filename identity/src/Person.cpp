#include "identity/Person.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <string_view>

#include "platform/Unicode.hpp"

namespace kavori {
namespace {

// The first user-perceived character of the trimmed name, upper-cased; empty
// for a blank name. A character is a whole extended grapheme cluster, so an
// accent typed as a combining mark or a skin-tone modifier stays with its base.
std::string initialOf(std::string_view name) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(name);
  if (trimmed.empty()) return {};
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(trimmed);

  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::int32_t end = 0;
  if (U_SUCCESS(status) && characters) {
    characters->setText(text);
    end = characters->following(0);
  }
  // Without break rules (ICU data missing) the first code point is the best
  // that can be shown.
  if (end <= 0 || end > text.length()) end = text.moveIndex32(0, 1);

  // The root locale gives the default full case mapping: no Turkish dotted I,
  // and "ß" becomes "SS".
  icu::UnicodeString initial = text.tempSubString(0, end);
  initial.toUpper(icu::Locale::getRoot());
  std::string out;
  initial.toUTF8String(out);
  return out;
}

}  // namespace

std::string Person::initials() const {
  return initialOf(firstName_) + initialOf(familyName_);
}

}  // namespace kavori
