#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Kavori/BundleFacts.hpp"
#include "Kavori/SignedUpdater.hpp"
#include "Kavori/SystemUpdateFeed.hpp"
#include "MacCore/SelfUpdate.hpp"
#include "MacCore/UpdateCheck.hpp"
#include "UpdateFixtures.hpp"
#include "platform/CurlHTTPClient.hpp"
#include "platform/FileUserDefaults.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/Eventually.hpp"
#include "testing/ManualClock.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestHTTPServer.hpp"

namespace kavori {
namespace {

namespace fs = std::filesystem;
using Answer = UpdateCheckResult::Answer;
using testing::bytesOf;
using testing::SigningTool;
using testing::TarBuilder;
using testing::TestReply;

constexpr const char* identifier = "org.kavori.macos";

// The bundle's program: the test app, told where its bundle is.
std::string launcher() {
  return std::string("#!/bin/sh\nexec '") + KAVORI_UPDATE_TEST_APP +
         "' --bundle \"$(dirname \"$0\")/../..\"\n";
}

std::string textOf(const fs::path& file) {
  const Bytes bytes = testing::readFile(file);
  return std::string(bytes.begin(), bytes.end());
}

// The staging folders beside the bundle.
std::vector<fs::path> stagingFolders(const fs::path& bundle) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(bundle.parent_path())) {
    if (entry.path() != bundle) found.push_back(entry.path());
  }
  return found;
}

// Real time, bounded, for what other processes do.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return testing::eventually(done, limit, std::chrono::milliseconds(10));
}

class SignedUpdaterTest : public ::testing::Test {
 protected:
  SignedUpdaterTest() {
    fs::create_directories(notes);
    fs::create_directories(bundle.parent_path());
    fs::create_directories(lockFolder);
    // For the bundle's program, which the relauncher starts.
    ::setenv("KAVORI_UPDATE_TEST_NOTES", notes.c_str(), 1);
    ::setenv("KAVORI_UPDATE_TEST_DEFAULTS_FOLDER", defaultsFolder.c_str(), 1);
    ::setenv("KAVORI_UPDATE_TEST_DEFAULTS_SUITE", identifier, 1);
    layOut(bundle, "1.0.0", "1");
  }
  // Work the updater leaves behind (a cancelled daily check) ends here.
  ~SignedUpdaterTest() override {
    feed.reset();
    testing::drain(io);
  }

  // A key given empty in `info` is left out; the feed and the key are
  // written unless `info` gives them.
  void layOut(const fs::path& at, const std::string& version, const std::string& build,
              std::map<std::string, std::string> info = {}) {
    info.emplace(std::string(SystemUpdateFeed::feedURLKey), feedURL);
    info.emplace(std::string(SignedUpdater::publicKeyKey), publicKey);
    for (auto it = info.begin(); it != info.end();) {
      it = it->second.empty() ? info.erase(it) : std::next(it);
    }
    testing::writeFile(at / "Contents/Info.plist",
                       bytesOf(testing::infoPlist(version, build, identifier, info)));
    testing::writeFile(at / "Contents/MacOS/Kavori", bytesOf(launcher()), 0755);
    fs::copy_file(KAVORI_RELAUNCHER, at / "Contents/MacOS/KavoriRelauncher");
  }

  // The new bundle's archive, with more entries where a case wants them.
  Bytes bundleArchive(const std::string& version, const std::string& build,
                      const std::function<void(TarBuilder&)>& more = {},
                      const std::string& program = launcher(),
                      const std::string& bundleIdentifier = identifier) {
    TarBuilder tar;
    tar.directory("./")
        .file("./Contents/Info.plist",
              testing::infoPlist(version, build, bundleIdentifier,
                                 {{std::string(SystemUpdateFeed::feedURLKey), feedURL},
                                  {std::string(SignedUpdater::publicKeyKey), publicKey}}))
        .file("./Contents/MacOS/Kavori", program, 0755);
    if (more) more(tar);
    return tar.finish();
  }

  // The feed of `archive` as the signing tool writes it.
  Bytes publish(const Bytes& archive, const std::string& version, const std::string& build,
                std::optional<std::uint64_t> installedSize = std::nullopt,
                const fs::path& key = fs::path()) {
    const fs::path file = temp.path() / ("Kavori-" + version + ".tar.gz");
    testing::writeFile(file, archive);
    return SigningTool::sign(key.empty() ? privateKey : key, file, version, build,
                             archiveURL.absoluteString(), installedSize);
  }

  void serve(const Bytes& feed, std::optional<Bytes> archive = std::nullopt) {
    server.enqueue(TestReply{.body = std::string(feed.begin(), feed.end())});
    if (archive) server.enqueue(TestReply{.body = std::string(archive->begin(), archive->end())});
  }

  // The update objects as the composition makes them at launch; the updater
  // starts and checks at once.
  void launch() {
    feed.reset();
    downloaded = std::make_shared<DownloadedUpdate>();
    feed = SystemUpdateFeed::make(
        DirectoryBundle(bundle), downloaded, defaults, clock,
        [this](const std::string& url, UpdateDriver& driver) {
          return std::make_unique<SignedUpdater>(
              url, driver, SignedUpdater::Host{bundle, defaultsFolder, identifier, appProcess},
              http, pool, io.get_executor(), clock, [this] { quit(); });
        });
    ASSERT_NE(feed, nullptr);
  }

  // Runs the core until `done`, in real time at most `limit`: downloads and
  // unpacking run on the pool.
  void runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      io.restart();
      io.run_one_for(std::chrono::milliseconds(5));
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the updater did not get there";
        return;
      }
    }
  }

  // Until the cycle has ended: an update ready, or an answer other than
  // found (which comes before the download).
  void runCycle() {
    runUntil([this] {
      const auto latest = feed->latest();
      return downloaded->isReady() ||
             (latest && !feed->isChecking() && latest->answer != Answer::found);
    });
  }

  testing::TempDir temp;
  const fs::path bundle = temp.path() / "Applications" / "Kavori.app";
  const fs::path defaultsFolder = temp.path() / "config" / "kavori";
  const fs::path notes = temp.path() / "notes";
  const fs::path lockFolder = temp.path() / "groups" / "G";
  const fs::path privateKey = temp.path() / "update-key.pem";
  const std::string publicKey = SigningTool::keygen(privateKey);
  testing::TestHTTPServer server;
  const std::string feedURL = server.url("/feed.json").absoluteString();
  const URL archiveURL = server.url("/Kavori-1.1.0.tar.gz");

  asio::io_context io;
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  WorkerPool pool{2};
  std::shared_ptr<HTTPClient> http = std::make_shared<CurlHTTPClient>(pool);
  std::shared_ptr<FileUserDefaults> defaults =
      std::make_shared<FileUserDefaults>(defaultsFolder, identifier);
  pid_t appProcess = ::getpid();
  std::function<void()> quit = [] { ADD_FAILURE() << "the app was quit"; };
  std::shared_ptr<DownloadedUpdate> downloaded;
  std::shared_ptr<SystemUpdateFeed> feed;
};

TEST_F(SignedUpdaterTest, AnUpdateIsFoundDownloadedAndInstalledAtAQuietMomentAndTheNewAppStarts) {
  serve(publish(bundleArchive("1.1.0", "2"), "1.1.0", "2"), bundleArchive("1.1.0", "2"));
  // The app that quits for the update: it runs until its input ends.
  testing::ChildProcess app("/bin/cat", {});
  appProcess = app.pid();
  int quits = 0;
  quit = [&] {
    ++quits;
    app.closeInput();
  };
  const std::string before = testing::treeDigest(bundle);
  launch();
  const auto lock = PasskeyAssertionLock::inAppGroupContainer(lockFolder);
  SelfUpdate selfUpdate(downloaded, feed, lock, clock, io.get_executor());
  UpdateCheck check(feed, downloaded, [this] { return clock->now(); });
  auto body = [&selfUpdate] { return selfUpdate.restartAtQuietMoments(); };
  const auto quietMoments = Task<void>::spawn(io.get_executor(), std::move(body));

  // Checked at start, found, downloaded, unpacked beside the bundle: ready.
  runCycle();
  EXPECT_EQ(feed->latest()->answer, Answer::found);
  EXPECT_FALSE(feed->isChecking());
  EXPECT_EQ(check.line(), UpdateLine::ready);
  EXPECT_EQ(server.received().size(), 2u);
  EXPECT_EQ(server.received()[1].target, "/Kavori-1.1.0.tar.gz");
  EXPECT_EQ(testing::treeDigest(bundle), before);
  EXPECT_EQ(stagingFolders(bundle).size(), 1u);

  {
    // A sign-in is answered at the quiet moment: nothing happens.
    const auto answering = lock.hold();
    clock->advance(SelfUpdate::quietMomentInterval);
    EXPECT_TRUE(downloaded->isReady());
    EXPECT_EQ(testing::treeDigest(bundle), before);
  }
  clock->advance(SelfUpdate::quietMomentInterval);
  runUntil([&] { return quits == 1; });
  EXPECT_TRUE(selfUpdate.isInstalling());
  // Swapped before the app quit, the flag written before the relaunch.
  EXPECT_EQ(BundleFacts::read(bundle)->version, "1.1.0");

  // The relauncher waits for the app to end, then starts the new bundle,
  // which reads the flag and removes it; the old bundle goes after that.
  EXPECT_EQ(app.wait(), 0);
  ASSERT_TRUE(eventually([&] { return fs::exists(notes / "started-1.1.0"); }));
  EXPECT_EQ(textOf(notes / "started-1.1.0"), "startedByUpdate yes\nflagLeft no\n");
  EXPECT_TRUE(eventually([&] { return stagingFolders(bundle).empty(); }));
  EXPECT_FALSE(fs::exists(notes / "started-1.0.0"));
  EXPECT_EQ(defaults->object("StartedByUpdate"), std::nullopt);
  quietMoments.cancel();
  testing::drain(io);
}

TEST_F(SignedUpdaterTest, ANewAppThatEndsWithoutStartingIsReplacedByTheOldOne) {
  const Bytes archive = bundleArchive("1.1.0", "2", {}, "#!/bin/sh\nexit 3\n");
  serve(publish(archive, "1.1.0", "2"), archive);
  testing::ChildProcess app("/bin/cat", {});
  appProcess = app.pid();
  const std::string before = testing::treeDigest(bundle);
  launch();
  runCycle();
  bool quitting = false;
  quit = [&] {
    quitting = true;
    app.closeInput();
  };
  downloaded->installNow();
  runUntil([&] { return quitting; });

  // The old app is back, started as after no update.
  EXPECT_EQ(app.wait(), 0);
  ASSERT_TRUE(eventually([&] { return fs::exists(notes / "started-1.0.0"); }));
  EXPECT_EQ(textOf(notes / "started-1.0.0"), "startedByUpdate no\nflagLeft no\n");
  EXPECT_TRUE(eventually([&] { return stagingFolders(bundle).empty(); }));
  EXPECT_EQ(testing::treeDigest(bundle), before);
}

TEST_F(SignedUpdaterTest,
       AReadyUpdateIsInstalledWhenTheAppQuitsAndTheOldBundleTidiedAtTheNextStart) {
  serve(publish(bundleArchive("1.1.0", "2"), "1.1.0", "2"), bundleArchive("1.1.0", "2"));
  launch();
  runCycle();

  feed->applicationWillTerminate();
  EXPECT_EQ(BundleFacts::read(bundle)->version, "1.1.0");
  EXPECT_EQ(defaults->object("StartedByUpdate"), std::nullopt);  // no relaunch
  EXPECT_FALSE(fs::exists(notes / "started-1.1.0"));
  const auto old = stagingFolders(bundle);
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(BundleFacts::read(old[0])->version, "1.0.0");

  // The next launch, now of 1.1.0, finds nothing newer and tidies away.
  serve(publish(bundleArchive("1.1.0", "2"), "1.1.0", "2"));
  launch();
  runCycle();
  EXPECT_EQ(feed->latest()->answer, Answer::upToDate);
  EXPECT_TRUE(stagingFolders(bundle).empty());
}

TEST_F(SignedUpdaterTest, HostileFeedsAndArchivesAreRefusedWithNothingInstalled) {
  const fs::path otherKey = temp.path() / "other-key.pem";
  SigningTool::keygen(otherKey);
  const Bytes good = bundleArchive("1.1.0", "2");
  const auto withEntries = [this](std::function<void(TarBuilder&)> more) {
    return bundleArchive("1.1.0", "2", std::move(more));
  };
  Bytes truncated = good;
  truncated.resize(truncated.size() / 2);
  Bytes longer = good;
  longer.insert(longer.end(), 512, 0);
  const auto tamperedSignature = [](Bytes feed) {
    const std::string text(feed.begin(), feed.end());
    const auto at = text.find("\"signature\":\"") + 13;
    feed[at] = feed[at] == 'A' ? 'B' : 'A';
    return feed;
  };

  const struct {
    const char* name;
    Bytes feed;
    // What the archive's address answers; nothing when it must not be asked.
    std::optional<Bytes> served;
    Answer answer;
  } cases[] = {
      {"a bad signature", tamperedSignature(publish(good, "1.1.0", "2")), std::nullopt,
       Answer::failed},
      {"another key", publish(good, "1.1.0", "2", std::nullopt, otherKey), std::nullopt,
       Answer::failed},
      {"a truncated archive", publish(good, "1.1.0", "2"), truncated, Answer::failed},
      {"an archive truncated before it was signed", publish(truncated, "1.1.0", "2", 1000),
       truncated, Answer::failed},
      {"a downgrade", publish(bundleArchive("0.9.0", "7"), "0.9.0", "7"), std::nullopt,
       Answer::upToDate},
      {"the running version", publish(bundleArchive("1.0.0", "1"), "1.0.0", "1"), std::nullopt,
       Answer::upToDate},
      {"an entry with ..",
       publish(withEntries([](TarBuilder& t) { t.file("Contents/../../evil", "x"); }), "1.1.0", "2",
               100000),
       withEntries([](TarBuilder& t) { t.file("Contents/../../evil", "x"); }), Answer::failed},
      {"a link out of the staging folder",
       publish(withEntries([](TarBuilder& t) { t.symlink("Contents/Resources", "../../.."); }),
               "1.1.0", "2"),
       withEntries([](TarBuilder& t) { t.symlink("Contents/Resources", "../../.."); }),
       Answer::failed},
      {"an archive larger than the feed says", publish(good, "1.1.0", "2"), longer, Answer::failed},
      {"files larger than the feed says", publish(good, "1.1.0", "2", 10), good, Answer::failed},
      {"another app",
       publish(bundleArchive("1.1.0", "2", {}, launcher(), "org.example.other"), "1.1.0", "2"),
       bundleArchive("1.1.0", "2", {}, launcher(), "org.example.other"), Answer::failed},
      {"a bundle of another version than the feed's", publish(good, "1.2.0", "2"), good,
       Answer::failed},
  };
  const std::string before = testing::treeDigest(bundle);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t asked = server.received().size();
    serve(c.feed, c.served);
    launch();
    runCycle();
    EXPECT_EQ(server.received().size(), asked + (c.served ? 2 : 1));
    EXPECT_EQ(feed->latest()->answer, c.answer);
    EXPECT_FALSE(downloaded->isReady());
    EXPECT_EQ(testing::treeDigest(bundle), before);
    EXPECT_TRUE(stagingFolders(bundle).empty());
    EXPECT_EQ(defaults->object("StartedByUpdate"), std::nullopt);
  }
}

TEST_F(SignedUpdaterTest, AnInstallThatCannotStartTheRelauncherPutsTheBundleBackAndFails) {
  serve(publish(bundleArchive("1.1.0", "2"), "1.1.0", "2"), bundleArchive("1.1.0", "2"));
  fs::remove(bundle / "Contents/MacOS/KavoriRelauncher");
  const std::string before = testing::treeDigest(bundle);
  quit = [] { ADD_FAILURE() << "quit without a relauncher"; };
  launch();
  runCycle();
  const Date found = feed->latest()->heardAt;
  clock->advance(5);
  downloaded->installNow();
  runUntil([&] { return feed->latest()->heardAt != found; });

  EXPECT_EQ(feed->latest()->answer, Answer::failed);
  EXPECT_EQ(testing::treeDigest(bundle), before);
  EXPECT_TRUE(stagingFolders(bundle).empty());
  EXPECT_EQ(defaults->object("StartedByUpdate"), std::nullopt);
  EXPECT_FALSE(downloaded->isReady());
  // And it may look again.
  serve(publish(bundleArchive("1.0.0", "1"), "1.0.0", "1"));
  feed->checkInBackground();
  runUntil([&] { return feed->latest()->answer == Answer::upToDate; });
}

TEST_F(SignedUpdaterTest, TheUpdaterChecksAtStartAndThenEveryDayOnTheContinuousClock) {
  for (int i = 0; i < 3; ++i) serve(publish(bundleArchive("1.0.0", "1"), "1.0.0", "1"));
  launch();
  runCycle();
  EXPECT_EQ(server.received().size(), 1u);
  EXPECT_EQ(feed->latest()->answer, Answer::upToDate);

  // No check began: none runs, and no new answer came (a quick one may
  // have come and gone while the clock moved).
  const auto noCheckSince = [this](Date heardAt) {
    return !feed->isChecking() && feed->latest()->heardAt == heardAt;
  };
  const auto checksAsked = [this](std::size_t count) {
    runUntil([&] { return server.received().size() == count && !feed->isChecking(); });
  };

  const Date first = feed->latest()->heardAt;
  clock->advance(SignedUpdater::automaticCheckInterval - 1);
  EXPECT_TRUE(noCheckSince(first));
  clock->advance(1);
  checksAsked(2);
  EXPECT_EQ(feed->latest()->heardAt,
            first.addingTimeInterval(SignedUpdater::automaticCheckInterval));

  // A check asked for in between runs at once; the day is counted on.
  clock->advance(1);
  feed->checkInBackground();
  checksAsked(3);
  const Date between = feed->latest()->heardAt;
  EXPECT_EQ(between, clock->now());
  clock->advance(SignedUpdater::automaticCheckInterval - 2);
  EXPECT_TRUE(noCheckSince(between));
}

TEST_F(SignedUpdaterTest, AnUpdaterThatCannotWorkSaysWhyOnceAndNeverChecks) {
  const auto shortKey = base64Encode(Bytes(31, 7));
  const struct {
    const char* name;
    std::string version;
    std::map<std::string, std::string> info;
    const char* why;
  } cases[] = {
      {"a feed over plain HTTP",
       "1.0.0",
       {{"UpdateFeedURL", "http://updates.kavori.example/feed.json"}},
       "The update feed is not an HTTPS address."},
      {"no public key",
       "1.0.0",
       {{"UpdatePublicKey", ""}},
       "The app has no valid key to check updates with."},
      {"a key that is too short",
       "1.0.0",
       {{"UpdatePublicKey", shortKey}},
       "The app has no valid key to check updates with."},
      {"a key that is no base64",
       "1.0.0",
       {{"UpdatePublicKey", "not a key"}},
       "The app has no valid key to check updates with."},
      {"a version that is none", "1.0-beta", {}, "The app's version could not be read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedLogCapture log;
    fs::remove_all(bundle);
    layOut(bundle, c.version, "1", c.info);
    launch();
    testing::drain(io);
    const auto lines = log.sink().records("SelfUpdate");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].redacted(), std::string("Updater did not start: ") + c.why);
    feed->checkInBackground();
    testing::drain(io);
    EXPECT_FALSE(feed->isChecking());
    EXPECT_EQ(feed->latest(), std::nullopt);
  }
  EXPECT_TRUE(server.received().empty());
}

// Root may write every folder, so as root the test runs itself again as
// another user ("nobody"), over a bundle in a folder that root owns.
TEST(SignedUpdaterStartTest, ABundleInAFolderThePersonCannotWriteHasNoUpdates) {
  const char* given = std::getenv("KAVORI_TEST_UNWRITABLE_BUNDLE");
  std::optional<testing::TempDir> temp;
  fs::path bundle;
  if (given) {
    bundle = given;
  } else {
    temp.emplace();
    bundle = temp->path() / "usr-lib" / "Kavori.app";
    testing::writeFile(
        bundle / "Contents/Info.plist",
        bytesOf(testing::infoPlist(
            "1.0.0", "1", identifier,
            {{"UpdateFeedURL", "https://updates.kavori.example/feed.json"},
             {"UpdatePublicKey",
              base64Encode(testing::TestSigner().publicKey().rawRepresentation())}})));
    testing::writeFile(bundle / "Contents/MacOS/Kavori", bytesOf("#!/bin/sh\n"), 0755);
    fs::permissions(temp->path(), fs::perms(0755));
    fs::permissions(bundle.parent_path(), fs::perms(0555));
    if (::geteuid() == 0) {
      ::setenv("KAVORI_TEST_UNWRITABLE_BUNDLE", bundle.c_str(), 1);
      const int status = testing::runProgram(
          "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                               fs::read_symlink("/proc/self/exe").string(),
                               "--gtest_filter=SignedUpdaterStartTest."
                               "ABundleInAFolderThePersonCannotWriteHasNoUpdates"});
      ::unsetenv("KAVORI_TEST_UNWRITABLE_BUNDLE");
      fs::permissions(bundle.parent_path(), fs::perms::owner_all);
      EXPECT_EQ(status, 0) << "the test as another user failed";
      return;
    }
  }

  testing::ScopedLogCapture log;
  asio::io_context io;
  WorkerPool pool{1};
  const auto clock = std::make_shared<testing::ManualClock>(io);
  const auto feed = SystemUpdateFeed::make(
      DirectoryBundle(bundle), std::make_shared<DownloadedUpdate>(),
      std::make_shared<InMemoryUserDefaults>(), clock,
      [&](const std::string& url, UpdateDriver& driver) {
        return std::make_unique<SignedUpdater>(url, driver, SignedUpdater::Host{bundle, "/", "x"},
                                               std::make_shared<CurlHTTPClient>(pool), pool,
                                               io.get_executor(), clock, [] {});
      });
  if (temp) fs::permissions(bundle.parent_path(), fs::perms::owner_all);
  ASSERT_NE(feed, nullptr);
  const auto lines = log.sink().records("SelfUpdate");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].redacted(),
            "Updater did not start: The app's folder cannot be written by this user, so the app "
            "cannot update itself.");
  feed->checkInBackground();
  testing::drain(io);
  EXPECT_FALSE(feed->isChecking());
  EXPECT_EQ(feed->latest(), std::nullopt);
}

}  // namespace
}  // namespace kavori
