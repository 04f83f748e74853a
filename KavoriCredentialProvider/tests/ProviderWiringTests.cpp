// The built program's wiring, in a bundle of its own inside an app bundle
// whose executable only notes how it was started, with a property list that
// names a reporting destination and a token endpoint on loopback servers of
// the test: what the composition connects is seen from outside, as the app
// and the servers see it.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "AppFoundation/Base64URL.hpp"
#include "KavoriCredentialProvider/ProviderFrames.hpp"
#include "MacCore/PasskeyAssertionAnswered.hpp"
#include "MacCore/PasskeyAssertionLock.hpp"
#include "MacCore/ProviderStartNote.hpp"
#include "MacCore/RejectedSessionNote.hpp"
#include "ProviderComputer.hpp"
#include "platform/Clock.hpp"
#include "platform/FileNotifyCenter.hpp"
#include "platform/PropertyList.hpp"
#include "platform/Workspace.hpp"
#include "testing/ReceivedEnvelope.hpp"
#include "testing/TestAppBundle.hpp"
#include "testing/TestHTTPServer.hpp"

namespace kavori {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path builtProgram = KAVORI_PROVIDER_UNDER_TEST;

// Real time only bounds a broken run.
constexpr auto patience = std::chrono::seconds(20);

// The program laid out in `app`'s extension bundle (a hard link where the
// file system allows, so that it finds its bundle there), its property list
// the built one with `changes`.
fs::path installInto(const testing::TestAppBundle& app, const PlistDictionary& changes) {
  const fs::path built = builtProgram.parent_path().parent_path();
  std::ifstream in(built / "Info.plist", std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PlistDictionary info = *parsePropertyList(bytes)->asDictionary();
  for (const auto& [key, value] : changes) info[key] = value;
  const fs::path contents = app.extensionBundle() / "Contents";
  std::ofstream(contents / "Info.plist") << xmlPropertyList(PlistValue(info));
  const fs::path program = contents / "MacOS" / builtProgram.filename();
  std::error_code linked;
  fs::create_hard_link(builtProgram, program, linked);
  if (linked) fs::copy_file(builtProgram, program);
  return program;
}

// A run's one answer, decoded.
json answerOf(const testing::ProgramRun& run) {
  EXPECT_EQ(run.status, 0) << "the program ended badly";
  if (!testing::holdsAFrame(run.output)) {
    ADD_FAILURE() << "no answer";
    return json();
  }
  std::uint32_t length = 0;
  std::memcpy(&length, run.output.data(), 4);
  return json::parse(run.output.substr(4, length));
}

std::string listRequest() {
  return ProviderFrames::encode(json{{"request", "passkeyCredentialList"},
                                     {"requestParameters",
                                      {{"relyingPartyIdentifier", testing::ProviderComputer::rpId},
                                       {"clientDataHash", base64URLEncode(Bytes(32, 7))},
                                       {"allowedCredentials", json::array()}}}}
                                    .dump());
}

// The computer of the tests, with a session whose last renewal is long past
// (so the program renews it after signing) and one passkey.
struct WiredComputer {
  WiredComputer() {
    // Every request the program makes in one run.
    for (int i = 0; i < 20; ++i) reporting.enqueue(testing::TestReply{.status = 200});
    auth.enqueue(testing::TestReply::json(400, R"({"error":"invalid_grant"})"));
    computer.signIn();
    computer.passkey(1, "Acme");
  }

  PlistDictionary changes() const {
    return {
        {"DiagnosticsDSN", "http://public@127.0.0.1:" + std::to_string(reporting.port()) + "/7"},
        {"AuthBaseURL", auth.url("/").absoluteString()}};
  }

  std::shared_ptr<UserDefaults> appGroupDefaults() const {
    return std::make_shared<FileUserDefaults>(UserDirectories::fromEnvironment().kavoriConfig(),
                                              appGroup());
  }
  std::string appGroup() const {
    return Configuration::read(DirectoryBundle(app.extensionBundle()),
                               [](const std::string& m) { throw std::runtime_error(m); })
        .appGroup;
  }
  fs::path container() const {
    return UserDirectories::fromEnvironment().appGroupContainer(appGroup());
  }

  // The envelopes' items of `type`, from every request the destination got.
  std::vector<testing::ReceivedEnvelope::Item> reported(std::string_view type) const {
    std::vector<testing::ReceivedEnvelope::Item> items;
    for (const testing::ReceivedRequest& request : reporting.received()) {
      const auto envelope = testing::ReceivedEnvelope::parse(request.body);
      if (!envelope) {
        ADD_FAILURE() << "not an envelope: " << request.body;
        continue;
      }
      for (auto& item : envelope->itemsOfType(type)) items.push_back(std::move(item));
    }
    return items;
  }

  testing::TestHTTPServer reporting;
  testing::TestHTTPServer auth;
  testing::TempDir bundleFolder;
  testing::TestAppBundle app{bundleFolder.path()};
  fs::path program = installInto(app, changes());
  testing::ProviderComputer computer{program};
};

TEST(ProviderWiring, ReportsAreSentBeforeTheProgramEndsAndItEndsCleanly) {
  WiredComputer wired;
  const json answer = answerOf(testing::runProgram(wired.program, listRequest()));
  EXPECT_EQ(answer["end"], "completed") << answer.dump();

  // The program has ended: whatever it reported has been flushed by now.
  const auto requests = wired.reporting.received();
  ASSERT_FALSE(requests.empty()) << "nothing was flushed";
  for (const testing::ReceivedRequest& request : requests) {
    EXPECT_EQ(request.target.rfind("/api/7/envelope/", 0), 0u) << request.target;
  }
  // Started as the extension (under the app's release, tagged as the
  // extension) and once: each phase of the answer is counted once.
  std::vector<std::string> phases;
  for (const auto& item : wired.reported("trace_metric")) {
    for (const json& metric : item.json().value("items", json::array())) {
      const json attributes = metric.value("attributes", json::object());
      if (metric.value("name", "") != "ceremony.outcome" ||
          attributes["ceremony"]["value"] != "passkey_assertion")
        continue;
      phases.push_back(attributes["phase"]["value"]);
      EXPECT_EQ(attributes["target"]["value"], "credential-provider") << metric.dump();
      EXPECT_EQ(attributes["sentry.release"]["value"], "org.kavori.macos@0.0.0+1") << metric.dump();
    }
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"started", "completed"}));
}

TEST(ProviderWiring, ARejectedRenewalLeavesBothNotesInTheAppGroupAndOpensTheApp) {
  WiredComputer wired;
  const json answer = answerOf(testing::runProgram(wired.program, listRequest()));
  EXPECT_EQ(answer["end"], "completed") << answer.dump();

  ASSERT_EQ(wired.auth.received().size(), 1u);
  EXPECT_EQ(wired.auth.received()[0].target, "/connect/token");
  // Read as the app reads them: its own stores over the app group's suite.
  const auto defaults = wired.appGroupDefaults();
  EXPECT_EQ(RejectedSessionNote(defaults).session(), wired.computer.thumbprint);
  const auto launch = wired.app.launch(patience);
  ASSERT_TRUE(launch) << "the app was not opened";
  EXPECT_EQ(launch->at("argument"), LaunchArgument::background);
  EXPECT_TRUE(ProviderStartNote(defaults).take(SystemClock().now()));
}

TEST(ProviderWiring, AnAnsweredRequestIsPostedToTheApp) {
  WiredComputer wired;
  std::mutex mutex;
  std::condition_variable posted;
  int deliveries = 0;
  const PasskeyAssertionAnswered answered(wired.appGroup(),
                                          std::make_shared<FileNotifyCenter>(wired.container()));
  fs::create_directories(wired.container());
  const auto registration =
      std::make_shared<FileNotifyCenter>(wired.container())->registerHandler(answered.name(), [&] {
        std::lock_guard lock(mutex);
        ++deliveries;
        posted.notify_all();
      });
  ASSERT_TRUE(registration);

  const json answer = answerOf(testing::runProgram(wired.program, listRequest()));
  EXPECT_EQ(answer["end"], "completed") << answer.dump();
  std::unique_lock lock(mutex);
  EXPECT_TRUE(posted.wait_for(lock, patience, [&] { return deliveries > 0; }));
}

// Whether /proc/locks shows `pid` waiting for a shared flock on `file`.
bool waitsForASharedLock(pid_t pid, const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  const std::string waiter = " READ " + std::to_string(pid) + " ";
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(waiter) != std::string::npos &&
        line.find(inode) != std::string::npos)
      return true;
  }
  return false;
}

TEST(ProviderWiring, TheRequestTakesTheSharedAssertionLockInTheAppGroupContainer) {
  WiredComputer wired;
  // The app's probe holds the lock exclusively: the program waits for it.
  const PasskeyAssertionLock lock = PasskeyAssertionLock::inAppGroupContainer(wired.container());
  fs::create_directories(wired.container());
  const FileDescriptor probe = lock.openFile();
  ASSERT_EQ(::flock(probe.get(), LOCK_EX), 0);

  testing::StartedProgram started(wired.program, listRequest());
  const auto deadline = std::chrono::steady_clock::now() + patience;
  bool waiting = false;
  while (!waiting && std::chrono::steady_clock::now() < deadline) {
    waiting = waitsForASharedLock(started.pid(), lock.file());
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(waiting) << "the program never asked for the lock";
  ::flock(probe.get(), LOCK_UN);
  const json answer = answerOf(started.finish());
  EXPECT_EQ(answer["end"], "completed") << answer.dump();
}

}  // namespace
}  // namespace kavori
