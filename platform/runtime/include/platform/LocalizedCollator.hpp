#pragma once

#include <compare>
#include <memory>
#include <string>
#include <string_view>

namespace kavori {

// Compares text as the person's language orders it, ignoring case (but not
// accents): "Alpha" and "alpha" compare the same and both come before "beta".
// Building one loads the locale's rules: build it once for a run of
// comparisons (a sort), on the thread that compares.
class LocalizedCollator {
 public:
  // How digits compare: as text ("Org 10" before "Org 9"), or as the numbers
  // they spell ("Org 9" before "Org 10"), as lists for people sort them.
  enum class Numbers { asText, byValue };

  // The collation of a locale named as POSIX names it ("de_DE.UTF-8",
  // "sv_SE@euro") or as ICU does ("de-DE"). "C", "POSIX" and the empty name
  // give the root collation (the Unicode default order), as does a locale
  // that ICU does not know.
  explicit LocalizedCollator(std::string_view locale, Numbers numbers = Numbers::asText);
  ~LocalizedCollator();
  LocalizedCollator(LocalizedCollator&&) noexcept;
  LocalizedCollator& operator=(LocalizedCollator&&) noexcept;

  // The locale whose collation this process uses: LC_ALL, else LC_COLLATE,
  // else LANG, as the C library picks it.
  static LocalizedCollator current(Numbers numbers = Numbers::asText);

  // The locale the comparisons follow, as ICU names it ("" for the root).
  const std::string& locale() const { return locale_; }

  // Text that is not UTF-8 compares with its bad bytes as U+FFFD.
  std::weak_ordering compare(std::string_view a, std::string_view b) const;

 private:
  struct Rules;  // the ICU collator, kept out of this header

  std::string locale_;
  std::unique_ptr<const Rules> rules_;
};

}  // namespace kavori
