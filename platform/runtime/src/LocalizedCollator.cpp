#include "platform/LocalizedCollator.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <cstdlib>

namespace kavori {

struct LocalizedCollator::Rules {
  std::unique_ptr<icu::Collator> collator;
};

namespace {

// ICU maps "C" and "POSIX" to en_US_POSIX, whose collation puts every capital
// before every small letter: no case-insensitive order at all.
bool namesTheRoot(std::string_view locale) {
  return locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0;
}

std::unique_ptr<icu::Collator> collatorFor(const icu::Locale& locale,
                                           LocalizedCollator::Numbers numbers) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) return nullptr;
  // Secondary strength: base letters and accents count, case does not.
  collator->setStrength(icu::Collator::SECONDARY);
  if (numbers == LocalizedCollator::Numbers::byValue) {
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    if (U_FAILURE(status)) return nullptr;
  }
  return collator;
}

}  // namespace

LocalizedCollator::LocalizedCollator(std::string_view locale, Numbers numbers) {
  icu::Locale chosen = icu::Locale::getRoot();
  if (!namesTheRoot(locale)) {
    // Canonicalizing drops a POSIX codeset ("de_DE.UTF-8" is de_DE) and keeps
    // a variant or keywords.
    const icu::Locale named = icu::Locale::createCanonical(std::string(locale).c_str());
    if (!named.isBogus()) chosen = named;
  }
  auto collator = collatorFor(chosen, numbers);
  if (!collator) {
    chosen = icu::Locale::getRoot();
    collator = collatorFor(chosen, numbers);
  }
  locale_ = chosen.getName();
  rules_ = std::make_unique<const Rules>(Rules{std::move(collator)});
}

LocalizedCollator::~LocalizedCollator() = default;
LocalizedCollator::LocalizedCollator(LocalizedCollator&&) noexcept = default;
LocalizedCollator& LocalizedCollator::operator=(LocalizedCollator&&) noexcept = default;

LocalizedCollator LocalizedCollator::current(Numbers numbers) {
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return LocalizedCollator(value, numbers);
  }
  return LocalizedCollator("", numbers);
}

std::weak_ordering LocalizedCollator::compare(std::string_view a, std::string_view b) const {
  if (!rules_->collator) {
    // No collation data at all: code-point order of the case-folded text is
    // still case-insensitive.
    icu::UnicodeString x = icu::UnicodeString::fromUTF8(
        icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())));
    icu::UnicodeString y = icu::UnicodeString::fromUTF8(
        icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())));
    const auto order = x.foldCase().compareCodePointOrder(y.foldCase());
    return order < 0   ? std::weak_ordering::less
           : order > 0 ? std::weak_ordering::greater
                       : std::weak_ordering::equivalent;
  }
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = rules_->collator->compareUTF8(
      icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
      icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
  if (result == UCOL_LESS) return std::weak_ordering::less;
  if (result == UCOL_GREATER) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

}  // namespace kavori
