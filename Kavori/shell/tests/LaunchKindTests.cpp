#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Kavori/LaunchKind.hpp"
#include "testing/CaptureLogSink.hpp"

namespace kavori {
namespace {

const std::string flag(LaunchKind::startedByUpdateKey);

struct Case {
  const char* name;
  std::optional<PlistValue> startedByUpdate;
  std::vector<std::string> arguments;
  AppStart expected;
};

TEST(LaunchKindTest, TheFlagFirstThenTheAutostartArgumentElseThePerson) {
  const std::vector<Case> cases = {
      {"after an update, also at login",
       PlistValue(true),
       {"--login-item"},
       AppStart::afterAnUpdate},
      {"after an update", PlistValue(true), {}, AppStart::afterAnUpdate},
      {"at login, the flag false", PlistValue(false), {"--login-item"}, AppStart::atLogin},
      {"at login, no flag", std::nullopt, {"--login-item"}, AppStart::atLogin},
      {"a flag that is no Boolean", PlistValue(std::string("yes")), {}, AppStart::byThePerson},
      {"by the person", std::nullopt, {}, AppStart::byThePerson},
      {"opened by the extension in the background",
       std::nullopt,
       {"--background"},
       AppStart::byThePerson},
      {"opened by the extension to set up", std::nullopt, {"--activate"}, AppStart::byThePerson},
      {"an argument that only resembles the autostart's",
       std::nullopt,
       {"--login-items"},
       AppStart::byThePerson},
  };
  for (const Case& c : cases) {
    InMemoryUserDefaults defaults;
    if (c.startedByUpdate) defaults.set(flag, *c.startedByUpdate);
    EXPECT_EQ(LaunchKind::current(defaults, c.arguments), c.expected) << c.name;
    EXPECT_FALSE(defaults.object(flag)) << c.name << ": the flag is consumed at every launch";
  }
}

TEST(LaunchKindTest, TheFlagCountsForOneLaunchOnly) {
  InMemoryUserDefaults defaults;
  defaults.set(flag, PlistValue(true));
  EXPECT_EQ(LaunchKind::current(defaults, {"--login-item"}), AppStart::afterAnUpdate);
  EXPECT_EQ(LaunchKind::current(defaults, {"--login-item"}), AppStart::atLogin);
}

// A suite whose file cannot be written.
class UnwritableDefaults final : public UserDefaults {
 public:
  std::optional<PlistValue> object(const std::string& key) const override {
    return key == flag ? std::optional<PlistValue>(PlistValue(true)) : std::nullopt;
  }
  void set(const std::string&, PlistValue) override { throw std::runtime_error("read-only"); }
  void remove(const std::string&) override { throw std::runtime_error("read-only"); }
};

TEST(LaunchKindTest, AFlagThatCannotBeRemovedIsLoggedAndStillCounts) {
  testing::ScopedLogCapture logs;
  UnwritableDefaults defaults;
  EXPECT_EQ(LaunchKind::current(defaults, {}), AppStart::afterAnUpdate);
  const auto records = logs.sink().records("Launch");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::error);
}

TEST(LaunchKindTest, EveryKindHasANameThatReadsBackAsIt) {
  for (const AppStart start : {AppStart::byThePerson, AppStart::atLogin, AppStart::afterAnUpdate}) {
    EXPECT_EQ(LaunchKind::named(LaunchKind::name(start)), start);
  }
  EXPECT_EQ(LaunchKind::named("atlogin"), std::nullopt);
  EXPECT_EQ(LaunchKind::named(""), std::nullopt);
}

}  // namespace
}  // namespace kavori
