#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/InternetDateTime.hpp"

namespace kavori {
namespace {

TEST(InternetDateTimeTest, ReadsRFC3339DateTimesAndNothingElse) {
  struct Row {
    std::string text;
    std::optional<double> since1970;
  };
  const std::vector<Row> rows = {
      {"2024-05-01T12:30:45Z", 1714566645.0},
      {"2024-05-01T12:30:45.123Z", 1714566645.123},
      {"2024-05-01T14:30:45+02:00", 1714566645.0},
      {"2024-05-01T07:00:45-05:30", 1714566645.0},
      {"2024-05-01t12:30:45z", 1714566645.0},
      {"1970-01-01T00:00:00Z", 0.0},
      {"1969-12-31T23:59:59Z", -1.0},
      {"2024-02-29T00:00:00Z", 1709164800.0},
      {"2016-12-31T23:59:60Z", 1483228800.0},
      {"2024-05-01", std::nullopt},
      {"2024-05-01T12:30:45", std::nullopt},
      {"2024-05-01T12:30Z", std::nullopt},
      {"2024-05-01 12:30:45Z", std::nullopt},
      {"20240501T123045Z", std::nullopt},
      {"2024-05-01T12:30:45+0200", std::nullopt},
      {"2024-05-01T12:30:45+02", std::nullopt},
      {"2024-05-01T12:30:45.Z", std::nullopt},
      {"2024-05-01T12:30:45Z ", std::nullopt},
      {" 2024-05-01T12:30:45Z", std::nullopt},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-04-31T00:00:00Z", std::nullopt},
      {"2024-05-01T24:00:00Z", std::nullopt},
      {"2024-05-01T12:60:00Z", std::nullopt},
      {"2024-05-01T12:30:45+24:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    const auto date = parseInternetDateTime(row.text);
    ASSERT_EQ(date.has_value(), row.since1970.has_value()) << row.text;
    if (date) {
      EXPECT_NEAR(date->timeIntervalSince1970(), *row.since1970, 1e-6) << row.text;
    }
  }
}

}  // namespace
}  // namespace kavori
