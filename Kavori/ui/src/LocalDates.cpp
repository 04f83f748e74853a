#include "Kavori/LocalDates.hpp"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <utility>

namespace kavori {

struct LocalDates::Formatters {
  std::unique_ptr<icu::Calendar> calendar;
  std::unique_ptr<icu::RelativeDateTimeFormatter> relative;
  std::unique_ptr<icu::SimpleDateFormat> time;
  std::unique_ptr<icu::SimpleDateFormat> weekday;
};

namespace {

UDate millisecondsOf(Date date) {
  return date.timeIntervalSince1970() * 1000.0;
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The locale's best pattern for a skeleton ("jm": hour and minute with the
// locale's hour cycle and day-period marker), in the zone.
std::unique_ptr<icu::SimpleDateFormat> formatFor(const char* skeleton, const icu::Locale& locale,
                                                 const icu::TimeZone& zone) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return nullptr;
  const icu::UnicodeString pattern = generator->getBestPattern(skeleton, status);
  if (U_FAILURE(status)) return nullptr;
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  format->setTimeZone(zone);
  return format;
}

std::string format(const icu::SimpleDateFormat* format, Date date) {
  if (!format) return {};
  icu::UnicodeString text;
  format->format(millisecondsOf(date), text);
  return utf8(text);
}

}  // namespace

LocalDates::LocalDates(const std::string& locale, const std::string& timeZone)
    : formatters_(std::make_unique<Formatters>()) {
  const icu::Locale icuLocale(locale.c_str());
  // ICU answers an unknown name with its "Etc/Unknown" zone, which is UTC.
  const std::unique_ptr<icu::TimeZone> zone(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
  UErrorCode status = U_ZERO_ERROR;
  formatters_->calendar.reset(icu::Calendar::createInstance(*zone, icuLocale, status));
  if (U_FAILURE(status)) formatters_->calendar.reset();
  status = U_ZERO_ERROR;
  formatters_->relative = std::make_unique<icu::RelativeDateTimeFormatter>(
      icuLocale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_FOR_MIDDLE_OF_SENTENCE, status);
  if (U_FAILURE(status)) formatters_->relative.reset();
  formatters_->time = formatFor("jm", icuLocale, *zone);
  formatters_->weekday = formatFor("EEEE", icuLocale, *zone);
}

LocalDates::~LocalDates() = default;
LocalDates::LocalDates(LocalDates&&) noexcept = default;
LocalDates& LocalDates::operator=(LocalDates&&) noexcept = default;

std::string LocalDates::relative(Date date, Date now) const {
  if (!formatters_->calendar || !formatters_->relative) return {};
  // The steps between the two, largest unit first, each counted from where
  // the larger ones left off, as a calendar counts elapsed time: 25 hours
  // are a day and an hour, so "yesterday"; 23 hours are "23 hours ago".
  static constexpr std::array<std::pair<UCalendarDateFields, URelativeDateTimeUnit>, 7> units = {{
      {UCAL_YEAR, UDAT_REL_UNIT_YEAR},
      {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
      {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},
      {UCAL_DATE, UDAT_REL_UNIT_DAY},
      {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},
      {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
      {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
  }};
  icu::Calendar& calendar = *formatters_->calendar;
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(millisecondsOf(now), status);
  int32_t steps = 0;
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  for (const auto& [field, relativeUnit] : units) {
    steps = calendar.fieldDifference(millisecondsOf(date), field, status);
    if (U_FAILURE(status)) return {};
    unit = relativeUnit;
    if (steps != 0) break;
  }
  // Named forms where the locale has them: "now", "yesterday", "last week".
  icu::UnicodeString text;
  formatters_->relative->format(static_cast<double>(steps), unit, text, status);
  if (U_FAILURE(status)) return {};
  return utf8(text);
}

std::string LocalDates::time(Date date) const {
  return format(formatters_->time.get(), date);
}

std::string LocalDates::weekday(Date date) const {
  return format(formatters_->weekday.get(), date);
}

}  // namespace kavori
