#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Calendar.hpp"
#include "platform/HostInfo.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

class HostInfoTest : public ::testing::Test {
 protected:
  // A host whose files live under the temporary folder and whose environment
  // is `variables`.
  SystemHostInfo host() const {
    return SystemHostInfo(temp.path(), [this](const char* name) -> std::optional<std::string> {
      if (auto it = variables.find(name); it != variables.end()) return it->second;
      return std::nullopt;
    });
  }
  void file(const std::string& path, const std::string& text) const {
    std::filesystem::create_directories((temp.path() / path).parent_path());
    std::ofstream(temp.path() / path) << text;
  }

  testing::TempDir temp;
  std::map<std::string, std::string> variables;
};

TEST_F(HostInfoTest, TheVersionComesFromOsReleaseAsNumbers) {
  const std::vector<std::pair<std::string, OperatingSystemVersion>> rows = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", {12, 0, 0}},
      {"VERSION_ID=22.04\nVERSION=\"22.04.4 LTS\"\n", {22, 4, 0}},
      {"  VERSION_ID='3.19.1'  \n", {3, 19, 1}},
      {"VERSION_ID=\"40.20240416.0\"\n", {40, 20240416, 0}},
  };
  for (const auto& [text, expected] : rows) {
    file("etc/os-release", text);
    EXPECT_EQ(host().operatingSystemVersion(), expected) << text;
  }

  std::filesystem::remove(temp.path() / "etc/os-release");
  file("usr/lib/os-release", "VERSION_ID=9.3\n");
  EXPECT_EQ(host().operatingSystemVersion(), (OperatingSystemVersion{9, 3, 0}));

  // A rolling release names no version: the kernel's release stands in.
  file("etc/os-release", "NAME=\"Arch Linux\"\nBUILD_ID=rolling\n");
  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  const auto version = host().operatingSystemVersion();
  EXPECT_EQ(
      std::string(system.release)
          .rfind(std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion),
                 0),
      0u);
}

TEST_F(HostInfoTest, TheLocaleIsTheEnvironmentsLanguageAndRegion) {
  struct Row {
    std::optional<std::string> lcAll;
    std::optional<std::string> lang;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {std::nullopt, "en_US.UTF-8", "en_US"},
      {"de_DE.UTF-8@euro", "en_US.UTF-8", "de_DE"},
      {"", "fr_CA.UTF-8", "fr_CA"},
      {std::nullopt, "sr_RS@latin", "sr_RS"},
      {std::nullopt, "ja", "ja"},
      {std::nullopt, "C.UTF-8", "en_US_POSIX"},
      {"POSIX", "de_DE.UTF-8", "en_US_POSIX"},
      {std::nullopt, std::nullopt, "en_US_POSIX"},
      {std::nullopt, "../../etc/passwd", "en_US_POSIX"},
  };
  for (const auto& row : rows) {
    variables.clear();
    if (row.lcAll) variables["LC_ALL"] = *row.lcAll;
    if (row.lang) variables["LANG"] = *row.lang;
    EXPECT_EQ(host().localeIdentifier(), row.expected) << row.lang.value_or("-");
  }
}

TEST_F(HostInfoTest, PreferredLanguagesAreGettextsListAsLanguageTags) {
  struct Row {
    std::optional<std::string> language;
    std::optional<std::string> lcAll;
    std::optional<std::string> lcMessages;
    std::optional<std::string> lang;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
      {std::nullopt, std::nullopt, std::nullopt, "en_GB.UTF-8", {"en-GB"}},
      {"da_DK:en_GB:de", std::nullopt, std::nullopt, "en_US.UTF-8", {"da-DK", "en-GB", "de"}},
      {"", std::nullopt, std::nullopt, "fr_CA.UTF-8", {"fr-CA"}},
      {"::nb_NO:x:nb_NO", std::nullopt, std::nullopt, "en_US", {"nb-NO"}},
      {"de_DE", std::nullopt, std::nullopt, "C.UTF-8", {}},
      {"de_DE", std::nullopt, std::nullopt, std::nullopt, {}},
      {"de_DE", "POSIX", std::nullopt, "en_US.UTF-8", {}},
      {std::nullopt, std::nullopt, "pt_BR.UTF-8", "en_US.UTF-8", {"pt-BR"}},
      {std::nullopt, "sv_SE", "pt_BR", "en_US", {"sv-SE"}},
      {std::nullopt, std::nullopt, std::nullopt, "sr_RS@latin", {"sr-Latn-RS"}},
      {std::nullopt, std::nullopt, std::nullopt, "ca_ES.UTF-8@valencia", {"ca-ES-valencia"}},
      {std::nullopt, std::nullopt, std::nullopt, "de_DE.ISO-8859-15@euro", {"de-DE"}},
      {std::nullopt, std::nullopt, std::nullopt, "es_419", {"es-419"}},
      {std::nullopt, std::nullopt, std::nullopt, "EN_gb", {"en-GB"}},
      {"en_US\r\nX-Injected: 1:de", std::nullopt, std::nullopt, "en_US", {"de"}},
      {std::nullopt, std::nullopt, std::nullopt, "english", {}},
  };
  for (const auto& row : rows) {
    variables.clear();
    if (row.language) variables["LANGUAGE"] = *row.language;
    if (row.lcAll) variables["LC_ALL"] = *row.lcAll;
    if (row.lcMessages) variables["LC_MESSAGES"] = *row.lcMessages;
    if (row.lang) variables["LANG"] = *row.lang;
    EXPECT_EQ(host().preferredLanguages(), row.expected)
        << row.language.value_or("-") << " / " << row.lang.value_or("-");
  }
}

TEST_F(HostInfoTest, TheTimeZoneComesFromTzOrTheSystemsLink) {
  file("usr/share/zoneinfo/Europe/Berlin", "TZif");
  file("usr/share/zoneinfo/Asia/Tokyo", "TZif");
  EXPECT_EQ(host().timeZoneIdentifier(), "UTC");  // nothing set at all

  file("etc/timezone", "Asia/Tokyo\n");
  EXPECT_EQ(host().timeZoneIdentifier(), "Asia/Tokyo");

  std::filesystem::create_symlink("../usr/share/zoneinfo/America/New_York",
                                  temp.path() / "etc/localtime");
  EXPECT_EQ(host().timeZoneIdentifier(), "America/New_York");

  const std::vector<std::pair<std::string, std::string>> rows = {
      {":Europe/Berlin", "Europe/Berlin"},
      {"Europe/Berlin", "Europe/Berlin"},
      {"/usr/share/zoneinfo/posix/Asia/Tokyo", "Asia/Tokyo"},
      {"", "UTC"},
      // Names no zone of the database: the system's setting stands.
      {"CET-1CEST,M3.5.0,M10.5.0/3", "America/New_York"},
      {"Mars/Olympus", "America/New_York"},
      {"../../../etc/passwd", "America/New_York"},
  };
  for (const auto& [tz, expected] : rows) {
    variables["TZ"] = tz;
    EXPECT_EQ(host().timeZoneIdentifier(), expected) << tz;
  }
}

TEST(CalendarTest, DaysAreTheDaysOfTheCalendarsTimeZoneWithItsSummerTime) {
  // Berlin's summer time begins on 2026-03-29 at 01:00 UTC.
  const auto utcTime = [](double seconds) { return Date::fromTimeIntervalSince1970(seconds); };
  const Date saturday2250 = utcTime(1774738200);  // 23:50 Saturday in Berlin
  const Date saturday2310 = utcTime(1774739400);  // 00:10 Sunday in Berlin
  const Date sunday2150 = utcTime(1774821000);    // 23:50 Sunday in Berlin (summer time)
  const Date sunday2210 = utcTime(1774822200);    // 00:10 Monday in Berlin
  const Calendar berlin("Europe/Berlin");
  const Calendar utc("UTC");

  EXPECT_FALSE(berlin.isDateInSameDay(saturday2250, saturday2310));
  EXPECT_TRUE(utc.isDateInSameDay(saturday2250, saturday2310));
  EXPECT_TRUE(berlin.isDateInSameDay(saturday2310, sunday2150));
  EXPECT_FALSE(utc.isDateInSameDay(saturday2310, sunday2150));
  // Only with summer time's extra hour is this Monday already.
  EXPECT_FALSE(berlin.isDateInSameDay(sunday2150, sunday2210));
  EXPECT_TRUE(
      berlin.isDateInSameDay(sunday2210, sunday2210.addingTimeInterval(23 * 3600 + 49 * 60 + 59)));
  EXPECT_FALSE(
      berlin.isDateInSameDay(sunday2210, sunday2210.addingTimeInterval(23 * 3600 + 50 * 60)));

  const Calendar unknown("Mars/Olympus");
  EXPECT_TRUE(unknown.isDateInSameDay(saturday2250, saturday2310));
  EXPECT_FALSE(unknown.isDateInSameDay(saturday2310, sunday2150));
}

}  // namespace
}  // namespace kavori
