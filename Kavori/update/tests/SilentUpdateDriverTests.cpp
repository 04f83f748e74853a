#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Kavori/SystemUpdateFeed.hpp"
#include "Kavori/UpdaterError.hpp"
#include "platform/Observation.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/ManualClock.hpp"
#include "testing/ScriptedUpdater.hpp"

namespace kavori {
namespace {

using Answer = UpdateCheckResult::Answer;
using testing::ScriptedUpdater;

PlistDictionary withFeed(PlistValue feed) {
  return {{"CFBundleIdentifier", PlistValue("org.kavori.macos.test")},
          {std::string(SystemUpdateFeed::feedURLKey), std::move(feed)}};
}

// The app's side as the composition builds it, over an updater the test
// scripts: the test plays the framework by calling the driver.
class SilentUpdateDriverTest : public ::testing::Test {
 protected:
  std::shared_ptr<SystemUpdateFeed> make(const Bundle& bundle) {
    return SystemUpdateFeed::make(bundle, downloaded, defaults, clock,
                                  [this](const std::string& url, UpdateDriver&) {
                                    feedURLs.push_back(url);
                                    auto updater = std::make_unique<ScriptedUpdater>();
                                    updater->startFailure = startFailure;
                                    scripted = updater.get();
                                    return updater;
                                  });
  }

  // Counts the changes of what `read` reads, from now on.
  void track(std::function<void()> read) {
    withObservationTracking(read, [this, read] {
      ++changes;
      track(read);
    });
  }

  asio::io_context io;
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
  std::shared_ptr<DownloadedUpdate> downloaded = std::make_shared<DownloadedUpdate>();
  std::exception_ptr startFailure;
  std::vector<std::string> feedURLs;
  ScriptedUpdater* scripted = nullptr;
  std::shared_ptr<SystemUpdateFeed> feed =
      make(InMemoryBundle(withFeed(PlistValue("https://updates.kavori.example/feed.json"))));
  SilentUpdateDriver& driver = feed->driver();
  int changes = 0;
};

TEST_F(SilentUpdateDriverTest, WhatTheFrameworkTellsBecomesWhetherItChecksAndItsNewestAnswer) {
  const auto error = [](std::string domain, std::int64_t code) {
    return std::make_exception_ptr(PlatformError(std::move(domain), code));
  };
  const auto noUpdate = std::make_exception_ptr(UpdaterError(UpdaterErrorCase::noUpdate));
  enum Step { check, found, notFound, downloadFailed, finish };
  struct Event {
    Step step;
    std::exception_ptr error = nullptr;
  };
  struct Heard {
    Answer answer;
    int atEvent;
  };
  const struct {
    const char* name;
    std::vector<Event> events;
    bool checking;
    std::optional<Heard> latest;
  } cases[] = {
      {"a check runs", {{check}}, true, std::nullopt},
      {"asked twice", {{check}, {check}}, true, std::nullopt},
      {"found, then a clean end", {{check}, {found}, {finish}}, false, Heard{Answer::found, 1}},
      {"nothing newer, then the updater's 1001",
       {{check}, {notFound}, {finish, noUpdate}},
       false,
       Heard{Answer::upToDate, 1}},
      {"nothing newer, then another domain's 1001",
       {{check}, {notFound}, {finish, error("NSCocoaErrorDomain", 1001)}},
       false,
       Heard{Answer::failed, 2}},
      {"nothing newer, then an error",
       {{check}, {notFound}, {finish, error("org.kavori.updater", 3003)}},
       false,
       Heard{Answer::failed, 2}},
      {"the download failed",
       {{check}, {found}, {downloadFailed}},
       false,
       Heard{Answer::failed, 2}},
      {"the download failed, then the cycle's error",
       {{check}, {found}, {downloadFailed}, {finish, error(URLError::domain, URLError::timedOut)}},
       false,
       Heard{Answer::failed, 3}},
      {"a cycle that ends without an answer", {{check}, {finish}}, false, std::nullopt},
      {"a cycle that ends with the updater's 1001",
       {{check}, {finish, noUpdate}},
       false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fresh = make(InMemoryBundle(withFeed(PlistValue("https://u.example/feed.json"))));
    auto& d = fresh->driver();
    const Date start = clock->now();
    const UpdateItem item;
    for (const auto& event : c.events) {
      switch (event.step) {
        case check:
          EXPECT_TRUE(d.mayCheckForUpdates());
          break;
        case found:
          d.didFindValidUpdate(item);
          break;
        case notFound:
          d.didNotFindUpdate();
          break;
        case downloadFailed:
          d.didFailToDownloadUpdate(item, event.error);
          break;
        case finish:
          d.didFinishUpdateCycle(event.error);
          break;
      }
      clock->advance(10);
    }
    EXPECT_EQ(fresh->isChecking(), c.checking);
    if (c.latest) {
      EXPECT_EQ(fresh->latest(),
                (UpdateCheckResult{c.latest->answer,
                                   start.addingTimeInterval(10.0 * c.latest->atEvent)}));
    } else {
      EXPECT_EQ(fresh->latest(), std::nullopt);
    }
  }
}

TEST_F(SilentUpdateDriverTest, ObserversHearOnlyOfAnswersThatDifferInKindOrTime) {
  track([this] {
    (void)feed->isChecking();
    (void)feed->latest();
  });
  driver.didNotFindUpdate();
  EXPECT_EQ(changes, 1);
  driver.didNotFindUpdate();  // the same answer at the same time
  driver.didFinishUpdateCycle(nullptr);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(driver.mayCheckForUpdates());
  EXPECT_TRUE(driver.mayCheckForUpdates());  // already checking
  EXPECT_EQ(changes, 2);
  driver.didNotFindUpdate();  // not checking any more; the answer is the same
  EXPECT_EQ(changes, 3);
  clock->advance(1);
  driver.didNotFindUpdate();  // a new time
  EXPECT_EQ(changes, 4);
}

TEST_F(SilentUpdateDriverTest, AReadyUpdateWaitsInTheHolderUntilItIsInstalledOnce) {
  std::vector<std::string> done;
  track([this] { (void)downloaded->isReady(); });

  // Prepared silently: the framework is told to go on at once.
  driver.showUpdateFound({}, UpdateStage::notDownloaded, [&](UpdateChoice choice) {
    done.push_back(choice == UpdateChoice::install ? "download" : "?");
  });
  EXPECT_EQ(done, std::vector<std::string>{"download"});
  EXPECT_FALSE(downloaded->isReady());

  // Ready to install on quit: kept, and the app takes care of when.
  EXPECT_TRUE(driver.willInstallUpdateOnQuit({}, [&] { done.push_back("immediate"); }));
  EXPECT_TRUE(downloaded->isReady());
  // Already at the installing stage: no reply now; the later one replaces it.
  driver.showUpdateFound({}, UpdateStage::installing, [&](UpdateChoice choice) {
    done.push_back(choice == UpdateChoice::install ? "install" : "?");
  });
  EXPECT_EQ(done.size(), 1u);
  EXPECT_EQ(changes, 2);

  downloaded->installNow();
  EXPECT_FALSE(downloaded->isReady());
  EXPECT_EQ(changes, 3);
  downloaded->installNow();  // nothing is kept any more
  EXPECT_EQ(done, (std::vector<std::string>{"download", "install"}));
  EXPECT_EQ(changes, 3);

  driver.showReadyToInstallAndRelaunch([&](UpdateChoice choice) {
    done.push_back(choice == UpdateChoice::install ? "relaunch" : "?");
  });
  EXPECT_TRUE(downloaded->isReady());
  feed->checkInBackground();
  downloaded->installNow();
  EXPECT_EQ(done.back(), "relaunch");
}

TEST_F(SilentUpdateDriverTest, QuestionsAreAnsweredAtOnceAsASilentAppWould) {
  const auto permission = driver.permissionForAutomaticChecks();
  EXPECT_TRUE(permission.automaticChecks);
  EXPECT_FALSE(permission.sendsSystemProfile);

  int acknowledged = 0;
  driver.showUpdateNotFound([&] { ++acknowledged; });
  driver.showUpdaterError(std::make_exception_ptr(UpdaterError(UpdaterErrorCase::feedUnreadable)),
                          [&] { ++acknowledged; });
  driver.showUpdateInstalledAndRelaunched(true, [&] { ++acknowledged; });
  EXPECT_EQ(acknowledged, 3);

  EXPECT_EQ(defaults->object("StartedByUpdate"), std::nullopt);
  driver.willRelaunchApplication();
  EXPECT_EQ(defaults->boolean("StartedByUpdate"), true);

  // Progress is nobody's business: no record, no window.
  track([this] {
    (void)feed->isChecking();
    (void)feed->latest();
    (void)downloaded->isReady();
  });
  driver.showDownloadInitiated();
  driver.showDownloadDidReceiveExpectedContentLength(1000);
  driver.showDownloadDidReceiveData(500);
  driver.showDownloadDidStartExtractingUpdate();
  driver.showExtractionReceivedProgress(0.5);
  driver.showInstallingUpdate(false);
  driver.dismissUpdateInstallation();
  EXPECT_EQ(changes, 0);
}

TEST_F(SilentUpdateDriverTest, OnlyABundleThatNamesAFeedHasOne) {
  EXPECT_EQ(feedURLs, std::vector<std::string>{"https://updates.kavori.example/feed.json"});
  EXPECT_EQ(scripted->starts, 1);
  for (const auto& info :
       {std::optional<PlistDictionary>{}, std::optional(PlistDictionary{}),
        std::optional(withFeed(PlistValue(""))), std::optional(withFeed(PlistValue(true))),
        std::optional(withFeed(PlistValue(Bytes{'h', 't'})))}) {
    EXPECT_EQ(make(InMemoryBundle(info)), nullptr);
  }
  EXPECT_EQ(feedURLs.size(), 1u);  // no updater was made for any of them
}

TEST_F(SilentUpdateDriverTest, AnUpdaterThatDoesNotStartIsLoggedOnceAndTheFeedStaysSilent) {
  testing::ScopedLogCapture log;
  startFailure = std::make_exception_ptr(UpdaterError(UpdaterErrorCase::bundleNotWritable));
  const auto failed = make(InMemoryBundle(withFeed(PlistValue("https://u.example/feed.json"))));
  ASSERT_NE(failed, nullptr);
  auto anonymous = withFeed(PlistValue("https://u.example/feed.json"));
  anonymous.erase("CFBundleIdentifier");
  ASSERT_NE(make(InMemoryBundle(anonymous)), nullptr);

  const auto records = log.sink().records("SelfUpdate");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].subsystem, "org.kavori.macos.test");
  EXPECT_EQ(records[1].subsystem, "org.kavori.macos");
  EXPECT_EQ(records[0].level, LogLevel::error);
  EXPECT_EQ(records[0].format, "Updater did not start: {}");
  ASSERT_EQ(records[0].arguments.size(), 1u);
  EXPECT_TRUE(records[0].arguments[0].isPublic);
  EXPECT_EQ(records[0].arguments[0].text,
            "The app's folder cannot be written by this user, so the app cannot update itself.");
  EXPECT_FALSE(failed->isChecking());
  EXPECT_EQ(failed->latest(), std::nullopt);
}

TEST_F(SilentUpdateDriverTest, ABackgroundCheckStartsOnlyWhenTheUpdaterCanCheckAndIsIdle) {
  const struct {
    bool canCheck;
    bool inSession;
    int checks;
  } cases[] = {{true, false, 1}, {false, false, 0}, {true, true, 0}, {false, true, 0}};
  for (const auto& c : cases) {
    scripted->backgroundChecks = 0;
    scripted->canCheck = c.canCheck;
    scripted->inSession = c.inSession;
    feed->checkInBackground();
    EXPECT_EQ(scripted->backgroundChecks, c.checks) << c.canCheck << c.inSession;
  }
  // It never answers for itself: outcomes come through the driver.
  EXPECT_FALSE(feed->isChecking());
  feed->applicationWillTerminate();
  EXPECT_EQ(scripted->terminations, 1);
}

}  // namespace
}  // namespace kavori
