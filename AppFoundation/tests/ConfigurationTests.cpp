/*
 * Checks how Configuration::read turns an Info.plist dictionary into settings: which bad values
 * stop the program and with what message, and which simply come out as absent. Dictionaries are
 * mostly built from validInfo(), changed key by key with with() and without(), and handed over in
 * an InMemoryBundle. The handler passed to read() throws, so a fatal stop can be observed inside
 * the test process. The last test reads real bundles from disk, so it needs the app to be built
 * and the KAVORI_ macros to describe that same build.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "AppFoundation/Configuration.hpp"

namespace kavori {
namespace {

// A type of its own, so that fatalMessage() catches only stops reported through the handler; an
// unrelated exception escapes and fails the test.
struct Fatal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Leaves by exception and so never returns into read(). The message travels unchanged in what().
const FatalErrorHandler throwing = [](const std::string& message) { throw Fatal(message); };

// Holds the three required keys and a version other than 0.0.0, so it does not count as a local
// build. No optional key is present.
PlistDictionary validInfo() {
  return {{"APIBaseURL", "https://api.example.org/"},
          {"AuthBaseURL", "https://auth.example.org/"},
          {"AppGroup", "group.org.kavori.app"},
          {"CFBundleShortVersionString", "1.4.0"}};
}

std::string fatalMessage(std::optional<PlistDictionary> info) {
  try {
    Configuration::read(InMemoryBundle(std::move(info)), throwing);
  } catch (const Fatal& fatal) {
    return fatal.what();
  }
  return "";
}

struct FatalCase {
  const char* name;
  // nullopt stands for a bundle without a dictionary. That is a different stop from an empty
  // dictionary, which gets as far as the first key and fails on APIBaseURL.
  std::optional<PlistDictionary> info;
  const char* message;
};

// Works on its own copy, so calls can be nested and the caller's dictionary stays as it was.
// insert_or_assign replaces a value already present, where insert would keep the old one.
PlistDictionary with(PlistDictionary info, const std::string& key, PlistValue value) {
  info.insert_or_assign(key, std::move(value));
  return info;
}
PlistDictionary without(PlistDictionary info, const std::string& key) {
  info.erase(key);
  return info;
}

// The rows also fix the order of the checks: API address, auth address, then group. With
// AuthBaseURL and AppGroup both absent, the auth message is expected. A value of the wrong plist
// type counts the same as a missing one, and a URL with a leading space is refused rather than
// trimmed.
TEST(Configuration, RequiredValuesStopWithTheMessageThatNamesTheKey) {
  const char* api = "APIBaseURL missing or invalid in Info.plist — check xcconfig.";
  const char* auth = "AuthBaseURL missing or invalid in Info.plist — check xcconfig.";
  const char* group = "AppGroup missing or unresolved in Info.plist — check xcconfig APP_GROUP.";
  const FatalCase cases[] = {
      {"no dictionary", std::nullopt, "Missing Info.plist — check build configuration."},
      {"empty dictionary", PlistDictionary{}, api},
      {"api missing", without(validInfo(), "APIBaseURL"), api},
      {"api a number", with(validInfo(), "APIBaseURL", 42), api},
      {"api empty", with(validInfo(), "APIBaseURL", ""), api},
      {"api with spaces", with(validInfo(), "APIBaseURL", " https://api.example.org/"), api},
      {"api not a url", with(validInfo(), "APIBaseURL", "not a url"), api},
      {"auth missing, first failing key decides",
       without(without(validInfo(), "AuthBaseURL"), "AppGroup"), auth},
      {"auth invalid", with(validInfo(), "AuthBaseURL", "https://exa mple.org"), auth},
      {"group missing", without(validInfo(), "AppGroup"), group},
      {"group empty", with(validInfo(), "AppGroup", ""), group},
      {"group unresolved", with(validInfo(), "AppGroup", "$(APP_GROUP)"), group},
      {"group not text", with(validInfo(), "AppGroup", true), group},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fatalMessage(c.info), c.message) << c.name;
  }
}

TEST(Configuration, ReadsRequiredValuesAsWritten) {
  // Required text is not trimmed: the group keeps its outer spaces, unlike the optional values in
  // the next test.
  const auto info = with(validInfo(), "AppGroup", "  group.spaced ");
  const auto configuration = Configuration::read(InMemoryBundle(info), throwing);
  EXPECT_EQ(configuration.apiBaseURL.absoluteString(), "https://api.example.org/");
  EXPECT_EQ(configuration.authBaseURL.host(), "auth.example.org");
  EXPECT_EQ(configuration.appGroup, "  group.spaced ");
  EXPECT_EQ(configuration.authDomain, std::nullopt);
  EXPECT_EQ(configuration.diagnostics, std::nullopt);
  EXPECT_EQ(configuration.environmentLabel, std::nullopt);
}

// Text is trimmed first and judged afterwards, so an unresolved $(AUTH_DOMAIN) is dropped even
// behind a leading space. The trim covers Unicode separators such as U+00A0 and U+2028, and a
// number counts as absent.
TEST(Configuration, OptionalTextValuesAreCleaned) {
  struct Case {
    PlistValue value;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"  login.example.org \n", "login.example.org"},
      {"\u00A0login.example.org\u2028", "login.example.org"},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"$(AUTH_DOMAIN)", std::nullopt},
      {" $(AUTH_DOMAIN)", std::nullopt},
      {7, std::nullopt},
  };
  // Both keys run through the same rows, so they have to share one cleaning rule.
  for (const auto& c : cases) {
    const auto a =
        Configuration::read(InMemoryBundle(with(validInfo(), "AuthDomain", c.value)), throwing);
    EXPECT_EQ(a.authDomain, c.expected);
    const auto b = Configuration::read(
        InMemoryBundle(with(validInfo(), "EnvironmentLabel", c.value)), throwing);
    EXPECT_EQ(b.environmentLabel, c.expected);
  }
}

TEST(Configuration, DiagnosticsDestination) {
  struct Case {
    const char* name;
    // In these three fields nullopt leaves the key out of the dictionary.
    std::optional<std::string> version;
    std::optional<std::string> dsn;
    std::optional<std::string> environment;
    std::optional<DiagnosticsDestination> expected;
  };
  const auto dest = [](DiagnosticsEnvironment e) {
    return DiagnosticsDestination{"https://key@reports.example/1", e};
  };
  const std::string dsn = "https://key@reports.example/1";
  const Case cases[] = {
      {"release build keeps the named environment", "1.4.0", dsn, "production",
       dest(DiagnosticsEnvironment::production)},
      {"test environment", "2.0", dsn, "test", dest(DiagnosticsEnvironment::test)},
      {"local build reports to development", "0.0.0", dsn, "production",
       dest(DiagnosticsEnvironment::development)},
      {"local build, version with spaces", " 0.0.0\n", dsn, "test",
       dest(DiagnosticsEnvironment::development)},
      {"no short version is a local build", std::nullopt, dsn, "production",
       dest(DiagnosticsEnvironment::development)},
      {"letter case matters", "1.4.0", dsn, "Production", std::nullopt},
      {"environment absent", "1.4.0", dsn, std::nullopt, std::nullopt},
      {"environment absent, local build", "0.0.0", dsn, std::nullopt, std::nullopt},
      {"dsn unresolved", "1.4.0", "$(DIAGNOSTICS_DSN)", "production", std::nullopt},
      {"dsn absent", "1.4.0", std::nullopt, "production", std::nullopt},
      {"dsn trimmed", "1.4.0", "  " + dsn + "\n", " production ",
       dest(DiagnosticsEnvironment::production)},
  };
  for (const auto& c : cases) {
    // validInfo() brings a version of its own, which has to go first; otherwise the row without a
    // version would run as 1.4.0.
    auto info = without(validInfo(), "CFBundleShortVersionString");
    if (c.version) info.insert_or_assign("CFBundleShortVersionString", *c.version);
    if (c.dsn) info.insert_or_assign("DiagnosticsDSN", *c.dsn);
    if (c.environment) info.insert_or_assign("DiagnosticsEnvironment", *c.environment);
    // Bad diagnostics values must give nullopt and not a stop, which would surface here as an
    // uncaught Fatal.
    EXPECT_EQ(Configuration::read(InMemoryBundle(info), throwing).diagnostics, c.expected)
        << c.name;
  }
}

TEST(DiagnosticsEnvironment, RawValuesRoundTrip) {
  const char* raws[] = {"development", "test", "production"};
  // Ends the test on a wrong size, because the loop below would index past the end of a shorter
  // list.
  ASSERT_EQ(allDiagnosticsEnvironments().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rawValue(allDiagnosticsEnvironments()[i]), raws[i]);
    EXPECT_EQ(diagnosticsEnvironment(raws[i]), allDiagnosticsEnvironments()[i]);
  }
  EXPECT_EQ(diagnosticsEnvironment("staging"), std::nullopt);
}

// Without a release version both bundles must carry 0.0.0 and count as local builds; with one,
// they must carry exactly that version and not count as local.
TEST(Configuration, TheBuiltBundlesAreLocalBuildsUnlessGivenTheirReleaseVersion) {
  const std::filesystem::path app = KAVORI_BUILT_APP_BUNDLE;
  const std::string release = KAVORI_RELEASE_VERSION;
  for (const auto& bundle :
       {app, app / "Contents" / "PlugIns" / "KavoriCredentialProvider.appex"}) {
    SCOPED_TRACE(bundle.string());
    const DirectoryBundle built(bundle);
    // Must stay alive as long as version is used, which points into it.
    const auto info = built.infoDictionary();
    ASSERT_TRUE(info);
    // at() throws if the key is absent, and a null result stops at the next assertion before it is
    // dereferenced.
    const std::string* version = info->at("CFBundleShortVersionString").asString();
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, release.empty() ? "0.0.0" : release);
    EXPECT_EQ(AppBuild::isLocalBuild(built), release.empty());
    // And the bundle configures a program without stopping it.
    EXPECT_EQ(Configuration::read(built, throwing).appGroup, KAVORI_APP_GROUP);
  }
}

}  // namespace
}  // namespace kavori
