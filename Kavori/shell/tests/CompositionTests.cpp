#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/NoDiagnostics.hpp"
#include "ComposedApp.hpp"
#include "Kavori/AppVersion.hpp"
#include "Kavori/Composition.hpp"
#include "MacCore/SetupOpening.hpp"
#include "testing/ScriptedSetupWindow.hpp"

namespace kavori {
namespace {

using testing::ComposedApp;

TEST(AppVersionTest, TheShortVersionAndTheBuildAsTheBundleStatesThem) {
  struct Case {
    const char* name;
    PlistDictionary info;
    std::optional<std::string> shortVersion;
    std::optional<std::string> build;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"both",
       {{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "212"}},
       "1.4",
       "212",
       "1.4 (212)"},
      {"neither", {}, std::nullopt, std::nullopt, " ()"},
      {"the version only", {{"CFBundleShortVersionString", "1.4"}}, "1.4", std::nullopt, "1.4 ()"},
      {"the build only", {{"CFBundleVersion", "212"}}, std::nullopt, "212", " (212)"},
      {"values that are no text",
       {{"CFBundleShortVersionString", 14}, {"CFBundleVersion", true}},
       std::nullopt,
       std::nullopt,
       " ()"},
  };
  for (const Case& c : cases) {
    const InMemoryBundle bundle(c.info);
    EXPECT_EQ(AppVersion::shortVersion(bundle), c.shortVersion) << c.name;
    EXPECT_EQ(AppVersion::buildNumber(bundle), c.build) << c.name;
    EXPECT_EQ(AppVersion::text(bundle), c.text) << c.name;
  }
  EXPECT_EQ(AppVersion::text(InMemoryBundle(std::nullopt)), " ()") << "no dictionary at all";
}

TEST(PasskeySheetAuthDomainTest, TheConfiguredDomainElseTheAuthBaseURLsHostAsWritten) {
  struct Case {
    const char* authBaseURL;
    std::optional<std::string> authDomain;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"https://auth.example.com/", "login.example.com", "login.example.com"},
      {"https://auth.example.com:8443/base/", std::nullopt, "auth.example.com"},
      {"https://xn--bcher-kva.example/", std::nullopt, "xn--bcher-kva.example"},
      {"https://b%C3%BCcher.example/", std::nullopt, "b%C3%BCcher.example"},
      {"file:///var/auth/", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    Configuration configuration;
    configuration.authBaseURL = *URL::parse(c.authBaseURL);
    configuration.authDomain = c.authDomain;
    EXPECT_EQ(Composition::passkeySheetAuthDomain(configuration), c.expected) << c.authBaseURL;
  }
}

using CompositionTest = ComposedApp;

TEST_F(CompositionTest, WithoutADestinationOrAFeedThereIsNoReportingAndNoUpdating) {
  Composition& app = compose();
  EXPECT_NE(std::dynamic_pointer_cast<NoDiagnostics>(app.diagnostics), nullptr);
  EXPECT_FALSE(app.detailedReporting);
  EXPECT_EQ(app.makeReports(), nullptr);
  EXPECT_FALSE(app.updates);
  EXPECT_FALSE(app.quietRestarts);

  const auto menuBar = app.makeMenuBar(
      std::make_shared<SetupOpening>(std::make_shared<testing::ScriptedSetupWindow>()));
  EXPECT_EQ(menuBar->updateLine(), std::nullopt) << "a menu without update objects has no line";
  settle();
}

TEST_F(CompositionTest, ADestinationAndAFeedGiveOneReporterForBothUsesAndQuietRestartsRunning) {
  PlistDictionary information = info();
  // Reports would go to a port where nothing listens; none is sent here.
  information["DiagnosticsDSN"] = "https://key@127.0.0.1:9/1";
  information["DiagnosticsEnvironment"] = "test";
  Composition& app = compose(information, true);

  ASSERT_TRUE(app.detailedReporting);
  EXPECT_EQ(app.diagnostics, app.detailedReporting->reporter) << "the sink is the reporter";
  EXPECT_EQ(app.detailedReporting->reporter->destination().environment,
            DiagnosticsEnvironment::test);
  EXPECT_NE(app.makeReports(), nullptr);

  ASSERT_TRUE(app.updates);
  ASSERT_TRUE(app.quietRestarts);
  const auto menuBar = app.makeMenuBar(
      std::make_shared<SetupOpening>(std::make_shared<testing::ScriptedSetupWindow>()));
  EXPECT_EQ(menuBar->updateLine(), UpdateLine::notChecked);

  // The quiet-moment loop runs: a waiting update is installed at its next
  // turn, the assertion lock being free.
  settle();
  update->ready.set(true);
  clock->advance(SelfUpdate::quietMomentInterval);
  settle();
  EXPECT_EQ(update->installs, 1);
  EXPECT_FALSE(app.quietRestarts->isFinished());
}

TEST_F(CompositionTest, EverySetupWindowGetsAFlowOfItsOwnWithASheetOfItsOwnMadeOnTheGuiThread) {
  PlistDictionary information = info();
  information["AuthDomain"] = "login.example.com";
  Composition& app = compose(information);
  auto make = [&app] { return app.makeSetup([] { return static_cast<QWindow*>(nullptr); }); };
  std::optional<Task<std::shared_ptr<kavori::Setup>>> first = start(make);
  io.poll();
  EXPECT_TRUE(sheets.empty()) << "the sheet was made off the GUI thread";
  std::shared_ptr<kavori::Setup> one = finish(*first);
  first.reset();
  std::shared_ptr<kavori::Setup> two = finish(start(make));
  EXPECT_NE(one, two);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_NE(sheets[0].sheet, sheets[1].sheet);
  for (const auto& made : sheets) EXPECT_EQ(made.authDomain, "login.example.com");

  // A flow that goes lets go of its sheet on the GUI thread.
  one.reset();
  io.poll();
  EXPECT_EQ(sheets[0].sheet.use_count(), 2) << "released off the GUI thread";
  gui.run();
  EXPECT_EQ(sheets[0].sheet.use_count(), 1);
}

TEST_F(CompositionTest, AMissingRequiredKeyStopsTheBuildWithTheMessageThatNamesIt) {
  PlistDictionary information = info();
  information.erase("AppGroup");
  try {
    compose(information);
    FAIL() << "built without an app group";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("AppGroup"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kavori
