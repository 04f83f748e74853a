/*
 * Checks that diagnostics sharing is on by default, and that a change in the stored switch takes
 * effect at once. Each test writes to an in-memory store and asks a DiagnosticsPreference built on
 * that same store.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/DiagnosticsPreference.hpp"

namespace kavori {
namespace {

TEST(DiagnosticsPreferenceTest, SharingIsOnUnlessABooleanFalseIsStored) {
  struct Row {
    std::string label;
    std::optional<PlistValue> stored;
    bool sharing;
  };
  // An integer zero switches sharing off just as false does, but a real 0.0 and texts such as NO
  // do not.
  const std::vector<Row> rows{
      {"nothing stored", std::nullopt, true},  {"false", PlistValue(false), false},
      {"true", PlistValue(true), true},        {"the text false", PlistValue("false"), true},
      {"the text NO", PlistValue("NO"), true}, {"an integer zero", PlistValue(0), false},
      {"an integer one", PlistValue(1), true}, {"an integer two", PlistValue(2), true},
      {"a real zero", PlistValue(0.0), true},
  };
  for (const auto& row : rows) {
    const auto defaults = std::make_shared<InMemoryUserDefaults>();
    if (row.stored) defaults->set("shareDiagnostics", *row.stored);
    defaults->set("shareDiagnostic", PlistValue(false));  // a near miss of the key
    EXPECT_EQ(DiagnosticsPreference(defaults).isSharing(), row.sharing) << row.label;
  }
}

TEST(DiagnosticsPreferenceTest, ReadsTheSwitchAfreshOnEveryCall) {
  const auto defaults = std::make_shared<InMemoryUserDefaults>();
  // One instance lives through both changes, so a value remembered from the first call would fail
  // the next check.
  const DiagnosticsPreference preference(defaults);
  EXPECT_TRUE(preference.isSharing());
  defaults->set("shareDiagnostics", PlistValue(false));
  EXPECT_FALSE(preference.isSharing());
  defaults->remove("shareDiagnostics");
  EXPECT_TRUE(preference.isSharing());
}

}  // namespace
}  // namespace kavori
