/*
 * Drives a DiagnosticsReports over scripted ports and compares the text, moment and reference of
 * the reports that reach a recording destination. A test switches the detailed diagnostics on or
 * off, moves a manual clock and calls send(), which runs one sendDueReport to its end and takes
 * out what arrived. The fakes are held by shared pointer, so a test can change one after the
 * reports object exists and the next report shows it. The stored period lives in in-memory
 * defaults that outlast the reports object. Two tables call ReportText directly, without sending
 * anything.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <functional>
#include <set>
#include <stdexcept>
#include <utility>

#include "MacCore/AppGroupDetailedDiagnosticsStore.hpp"
#include "MacCore/DiagnosticsReports.hpp"
#include "MacCore/ReportText.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/FixedDeviceLock.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

using Pattern = ReportText::Pattern;

// The answers are read from the fields at call time, so a change between two reports shows in the
// second. The user, computer name and home folder are what gets scrubbed from a report; the "ann"
// inside "channel" stays, because it is not a whole word.
struct FixedMac final : ThisMac {
  std::string version = "15.4.1";
  std::optional<std::string> build = "24E263";
  std::optional<std::string> hardware = "Mac14,2";
  std::optional<std::string> preferredLanguage = "en-US";
  std::optional<std::string> name = "Office-Mac";
  std::string user = "ann";
  std::optional<std::string> home = "/Users/ann";

  std::string osVersion() const override { return version; }
  std::optional<std::string> osBuild() const override { return build; }
  std::optional<std::string> model() const override { return hardware; }
  std::optional<std::string> language() const override { return preferredLanguage; }
  std::optional<std::string> computerName() const override { return name; }
  std::string userName() const override { return user; }
  std::optional<std::string> homeDirectory() const override { return home; }
};

struct ScriptedDeviceIds final : DeviceIdStore {
  std::optional<std::string> stored = "device-1";
  bool fails = false;
  asio::awaitable<std::optional<std::string>> deviceId() override {
    // The co_return below makes this a coroutine, so the exception reaches the code that awaits
    // the id and does not leave the call itself.
    if (fails) throw URLError(URLError::unknown, "keychain");
    co_return stored;
  }
  asio::awaitable<void> setDeviceId(std::string_view) override { co_return; }
};

struct FixedLoginItem final : LoginItem {
  LoginItemStatus answer = LoginItemStatus::registered;
  // Thrown by the next status, once.
  std::exception_ptr failure;
  asio::awaitable<LoginItemStatus> status() override {
    // The exchange empties `failure` before the exception leaves, so the next status answers
    // normally. The test of a failed send needs that for its second try.
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    co_return answer;
  }
  asio::awaitable<void> registerItem() override { co_return; }
  asio::awaitable<void> unregister() override { co_return; }
};

// Keys by credential id; the lookup of `failing` throws. Records every id
// asked, in order.
struct ScriptedKeys final : DeviceKeyStore {
  std::set<std::string> held;
  std::optional<std::string> failing;
  std::vector<std::string> asked;

  asio::awaitable<bool> hasKey(std::string_view credentialId) override {
    // Recorded before the failure check, so the id whose lookup throws is in the list too: with c2
    // failing, the list ends in c2.
    asked.emplace_back(credentialId);
    if (failing == credentialId) throw URLError(URLError::unknown, "keychain");
    co_return held.count(std::string(credentialId)) > 0;
  }
  asio::awaitable<Bytes> createKey(std::string_view) override { throw std::logic_error("unused"); }
  asio::awaitable<std::unique_ptr<DeviceKeySigner>> signer(std::string_view) override {
    throw std::logic_error("unused");
  }
  asio::awaitable<void> deleteKey(std::string_view) override { co_return; }
  asio::awaitable<void> deleteEveryKey() override { co_return; }
};

struct FixedAppAttest final : AppAttestSupport {
  bool supported = false;
  asio::awaitable<bool> isSupported() override { co_return supported; }
};

struct LookSource final : MacLookSource {
  MacLook look;
  int asked = 0;
  // Thrown by the next look, once.
  std::exception_ptr failure;
  asio::awaitable<MacLook> currentLook() override {
    ++asked;
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    co_return look;
  }
};

// The app group's suite, which may start refusing every write.
struct RefusingDefaults final : UserDefaults {
  InMemoryUserDefaults values;
  bool refusing = false;
  // Reads go through while `refusing` is set: the period can still be read but not changed.
  std::optional<PlistValue> object(const std::string& key) const override {
    return values.object(key);
  }
  void set(const std::string& key, PlistValue value) override {
    // Thrown before `values` is touched, so a refused write leaves the old value in place.
    if (refusing) throw std::runtime_error("read-only file system");
    values.set(key, std::move(value));
  }
  void remove(const std::string& key) override {
    if (refusing) throw std::runtime_error("read-only file system");
    values.remove(key);
  }
};

struct RecordingDestination final : DetailedDiagnosticsReports {
  std::vector<DiagnosticsReport> reports;
  void report(const DiagnosticsReport& report) noexcept override { reports.push_back(report); }
};

PasskeyRow row(std::string credentialId, std::string rpId) {
  return PasskeyRow{"orbadge-" + credentialId,
                    credentialId,
                    "user",
                    std::move(rpId),
                    "Acme",
                    "Ann Example",
                    "Engineer",
                    std::nullopt,
                    std::nullopt};
}

class DiagnosticsReportsTest : public ::testing::Test {
 public:
  DiagnosticsReportsTest() {
    ports.build =
        ReportedBuild{"org.kavori.app", "1.4.0", "812", DiagnosticsEnvironment::production};
    ports.deviceIds = deviceIds;
    ports.loginItem = loginItem;
    ports.keys = keys;
    ports.authenticator = authenticator;
    ports.appAttest = appAttest;
    ports.mac = mac;
    menuBar.look.session = SessionRead::held("thumb");
    menuBar.look.providerIsOn = true;
    // The record bears the session's own "thumb"; under another session its rows would count as
    // none. Two of the three rows share a site, so three passkeys yield two site names.
    menuBar.look.record = PasskeyRows{
        "thumb",
        {row("c1", "login.example.com"), row("c2", "example.com"), row("c3", "example.com")}};
    menuBar.look.lastSynced = start.addingTimeInterval(-3600);
    // c2 is left out, so the passkey count and the key count differ, 3 against 2, and a mix-up of
    // the two would show.
    keys->held = {"c1", "c3"};
  }

  std::vector<DiagnosticsReport> send() {
    testing::runAsync(io, reports().sendDueReport(menuBar));
    // Leaves an empty list behind, so the result holds what this one send brought and nothing of
    // an earlier one.
    return std::exchange(destination->reports, {});
  }
  DiagnosticsReports& reports() {
    // Built at the first call and then kept, because the object remembers reports between sends. A
    // test that needs a fresh one resets `reports_`, and the next call builds it from the same
    // ports.
    if (!reports_) reports_.emplace(detailed, ports, destination);
    return *reports_;
  }
  // The line of the text that starts with `label`.
  static std::string line(const std::string& text, std::string_view label) {
    for (std::size_t at = 0; at < text.size();) {
      const auto end = text.find('\n', at);
      const auto current = text.substr(at, end - at);
      if (current.starts_with(label)) return current;
      at = end + 1;
    }
    return "(no such line)";
  }

  // Members are built in this order: the clock needs `io`, `start` needs the clock and `detailed`
  // needs `defaults`. They go in reverse, so `reports_` is destroyed before the ports and the
  // diagnostics it was built from.
  asio::io_context io;
  testing::ManualClock clock{io};
  const Date start = clock.now();
  std::shared_ptr<RefusingDefaults> defaults = std::make_shared<RefusingDefaults>();
  // Asks the lambda for the time, so clock.advance() moves the period along. The fixed random
  // source makes the first reference of a test predictable, "BCDE-FGHJ".
  DetailedDiagnostics detailed{std::make_shared<AppGroupDetailedDiagnosticsStore>(defaults),
                               [this] { return clock.now(); },
                               std::make_shared<testing::FixedRandom>()};
  std::shared_ptr<ScriptedDeviceIds> deviceIds = std::make_shared<ScriptedDeviceIds>();
  std::shared_ptr<FixedLoginItem> loginItem = std::make_shared<FixedLoginItem>();
  std::shared_ptr<ScriptedKeys> keys = std::make_shared<ScriptedKeys>();
  std::shared_ptr<testing::FixedDeviceLock> authenticator =
      std::make_shared<testing::FixedDeviceLock>(DeviceLock::present(BiometricKind::touchID));
  std::shared_ptr<FixedAppAttest> appAttest = std::make_shared<FixedAppAttest>();
  std::shared_ptr<FixedMac> mac = std::make_shared<FixedMac>();
  std::shared_ptr<RecordingDestination> destination = std::make_shared<RecordingDestination>();
  ReportPorts ports;
  LookSource menuBar;
  std::optional<DiagnosticsReports> reports_;
};

// An opening report covers the time from turning on to its own collection, so the 90 seconds
// appear twice in the text: as the time collected and as the end of the period.
TEST_F(DiagnosticsReportsTest, OpeningReportText) {
  detailed.turnOn();
  clock.advance(90);
  const auto sent = send();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].reference, "BCDE-FGHJ");
  EXPECT_EQ(sent[0].moment, ReportMoment::opening);
  // Compared whole, so spacing and line order count too. A site that two rows share is written
  // once, and the names are sorted, not left in row order.
  EXPECT_EQ(
      sent[0].text,
      "Kavori detailed diagnostics BCDE-FGHJ, opening report\n"
      "collected 2026-01-01 00:01:30, period from 2026-01-01 00:00:00 to 2026-01-01 00:01:30, "
      "times in UTC\n"
      "\n"
      "== Kavori\n"
      "bundle: org.kavori.app  version: 1.4.0 (812)  environment: production  channel: direct\n"
      "session: held  device registered: true  open at login: registered\n"
      "on in AutoFill & Passwords: true\n"
      "passkeys listed with macOS: 3  keys in the Secure Enclave: 2  for sites: example.com, "
      "login.example.com\n"
      "last pass: 2025-12-31 23:00:00  update waiting: false\n"
      "\n"
      "== The Mac\n"
      "macOS: 15.4.1  build: 24E263  model: Mac14,2  language: en-US\n"
      "password: true  Touch ID: true  App Attest supported: false\n");
  EXPECT_EQ(keys->asked, (std::vector<std::string>{"c1", "c2", "c3"}));
}

// A closing report reads the Mac afresh, so the fakes changed after turnOff show in it, while the
// period keeps the reference and the start it had in the opening.
TEST_F(DiagnosticsReportsTest, ClosingReportText) {
  detailed.turnOn();
  ASSERT_EQ(send().size(), 1u);
  clock.advance(7200);
  detailed.turnOff();
  // The values follow the order of MacLook's members: the first flag is the provider, off, and the
  // last is the waiting update. A member added in between would shift them.
  menuBar.look = MacLook{SessionRead::absent(),    false,        std::nullopt, nullptr,
                         PasskeyPassState::idle(), std::nullopt, true};
  deviceIds->stored.reset();
  loginItem->answer = LoginItemStatus::notAllowed;
  authenticator->lock = DeviceLock::missing(BiometricKind::touchID);
  appAttest->supported = true;
  mac->hardware.reset();
  mac->preferredLanguage.reset();
  keys->asked.clear();

  const auto sent = send();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].moment, ReportMoment::closing);
  EXPECT_EQ(
      sent[0].text,
      "Kavori detailed diagnostics BCDE-FGHJ, closing report\n"
      "collected 2026-01-01 02:00:00, period from 2026-01-01 00:00:00 to 2026-01-01 02:00:00, "
      "times in UTC\n"
      "\n"
      "== Kavori\n"
      "bundle: org.kavori.app  version: 1.4.0 (812)  environment: production  channel: direct\n"
      "session: absent  device registered: false  open at login: not allowed\n"
      "on in AutoFill & Passwords: false\n"
      "passkeys listed with macOS: (not read without a Session)\n"
      "last pass: never  update waiting: true\n"
      "\n"
      "== The Mac\n"
      "macOS: 15.4.1  build: 24E263  model: (unknown)  language: (unknown)\n"
      "password: false  Touch ID: false  App Attest supported: true\n");
  // No session: no key is looked up.
  EXPECT_TRUE(keys->asked.empty());
}

// A value is written out when its whole text fits the pattern. Otherwise its length stands in for
// it, so a reader learns that something was there but not what.
TEST_F(DiagnosticsReportsTest, ValuesOfAnotherShapeLeaveOnlyTheirLength) {
  struct Row {
    std::optional<std::string> value;
    Pattern pattern;
    std::string written;
  };
  // The rows stand on either side of an edge: as a version, six digits pass and seven do not, four
  // dotted numbers pass and five do not. An absent value is "(unknown)" and has no length, which
  // keeps it apart from a misshapen one. The accented site has thirteen code points but counts 12:
  // c, a, f, the accented e, the dot and the seven letters of "example".
  const Row rows[] = {
      {"org.kavori.macos", Pattern::bundle, "org.kavori.macos"},
      {"org.kavori mac", Pattern::bundle, "(left out, 14 characters)"},
      {"kavori", Pattern::bundle, "(left out, 6 characters)"},
      {"1.2.3", Pattern::version, "1.2.3"},
      {"1.2.3-beta", Pattern::version, "(left out, 10 characters)"},
      {"123456", Pattern::version, "123456"},
      {"1234567", Pattern::version, "(left out, 7 characters)"},
      {"1.2.3.4", Pattern::version, "1.2.3.4"},
      {"1.2.3.4.5", Pattern::version, "(left out, 9 characters)"},
      {"x", Pattern::version, "(left out, 1 characters)"},
      {"24B83", Pattern::macOSBuild, "24B83"},
      {"24A5331b", Pattern::macOSBuild, "24A5331b"},
      {"24B83a1", Pattern::macOSBuild, "(left out, 7 characters)"},
      {"Mac14,2", Pattern::model, "Mac14,2"},
      {"MacBookPro18,3", Pattern::model, "MacBookPro18,3"},
      {"Mac14", Pattern::model, "(left out, 5 characters)"},
      {"en", Pattern::language, "en"},
      {"en-US", Pattern::language, "en-US"},
      {"zh-Hans-CN", Pattern::language, "zh-Hans-CN"},
      {"EN", Pattern::language, "(left out, 2 characters)"},
      {"en_US", Pattern::language, "(left out, 5 characters)"},
      {std::nullopt, Pattern::language, "(unknown)"},
      {"example.com", Pattern::site, "example.com"},
      {"Example.com", Pattern::site, "(left out, 11 characters)"},
      {"localhost", Pattern::site, "(left out, 9 characters)"},
      // User-perceived characters: an accent typed as a combining mark
      // stays with its letter.
      {"caf\u0065\u0301.example", Pattern::site, "(left out, 12 characters)"},
      {std::string(700, 'a'), Pattern::site, "(left out, 700 characters)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value.value_or("(none)"));
    EXPECT_EQ(ReportText::tested(row.value, row.pattern), row.written);
  }
}

// The home folder is replaced as plain text, the two names as whole words without regard to case,
// also beyond ASCII. Letters and digits continue a word, so "joann" and "ann2" stay; an
// apostrophe, an underscore or a bracket ends it, so "ann_x" becomes "(user)_x".
TEST_F(DiagnosticsReportsTest, ScrubbingReplacesNamesAsWholeWords) {
  struct Row {
    const char* text;
    std::optional<std::string> home;
    std::optional<std::string> computer;
    std::string user;
    const char* scrubbed;
  };
  const Row rows[] = {
      // A home folder goes wherever it stands, also as the start of another.
      {"/Users/ann/Library and /Users/anne", "/Users/ann", std::nullopt, "",
       "(home folder)/Library and (home folder)e"},
      {"Ann's ANN ann_x", std::nullopt, std::nullopt, "ann", "(user)'s (user) (user)_x"},
      {"annual joann ann2 xann ann", std::nullopt, std::nullopt, "ann",
       "annual joann ann2 xann (user)"},
      {"JÖRG's jörgen", std::nullopt, std::nullopt, "jörg", "(user)'s jörgen"},
      {"office-mac Office-Mac2 (Office-Mac)", std::nullopt, "Office-Mac", "",
       "(computer) Office-Mac2 ((computer))"},
      // Labels are scrubbed too.
      {"== The Mac\nmacOS: 15.4", std::nullopt, "Mac", "", "== The (computer)\nmacOS: 15.4"},
      {"environment: test  channel: direct", std::nullopt, std::nullopt, "test",
       "environment: (user)  channel: direct"},
      // Absent or empty names replace nothing.
      {"ann /Users/ann Mac", "", "", "", "ann /Users/ann Mac"},
      {"ann /Users/ann Mac", std::nullopt, std::nullopt, "", "ann /Users/ann Mac"},
      // The home folder goes first, so its user name does not stay behind.
      {"/home/ann/x by ann", "/home/ann", "box", "ann", "(home folder)/x by (user)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ReportText::scrubbed(row.text, row.home, row.computer, row.user), row.scrubbed);
  }
}

TEST_F(DiagnosticsReportsTest, AReportIsScrubbedOfTheNamesTheMacGivesEachInItsPlace) {
  // Names that stand in the report as whole words or as text: the person's
  // name as the channel, the computer's as the environment, the home folder
  // as the sites' domain.
  mac->user = "direct";
  // The environment's own value is lost when it equals a name: scrubbing goes by the text and not
  // by where it came from.
  mac->name = "production";
  mac->home = "example.com";
  detailed.turnOn();
  const auto sent = send();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(line(sent[0].text, "bundle"),
            "bundle: org.kavori.app  version: 1.4.0 (812)  environment: (computer)  channel: "
            "(user)");
  EXPECT_EQ(line(sent[0].text, "passkeys"),
            "passkeys listed with macOS: 3  keys in the Secure Enclave: 2  for sites: (home "
            "folder), login.(home folder)");
}

// The opening report lists the sites and the closing one leaves them out, so a row holds a line
// for both. `asked` holds the lookups of one report.
TEST_F(DiagnosticsReportsTest, PasskeysLineByWhatCouldBeRead) {
  struct Row {
    const char* name;
    std::optional<PasskeyRows> record;
    std::optional<std::string> failing;
    std::string opening;
    std::string closing;
    std::vector<std::string> asked;
  };
  // A record that cannot be read leaves all three values open, while one of another session counts
  // as empty, with nothing after "for sites: ". Rows without a session count for the held one. A
  // lookup that fails costs the key count alone: the 3 passkeys and their sorted sites stay, and
  // c3 is not asked for once c2 has thrown.
  const std::vector<Row> rows{
      {"rows unreadable",
       std::nullopt,
       std::nullopt,
       "passkeys listed with macOS: (unreadable)  keys in the Secure Enclave: (unknown)  for "
       "sites: (unknown)",
       "passkeys listed with macOS: (unreadable)  keys in the Secure Enclave: (unknown)",
       {}},
      {"rows of another session",
       PasskeyRows{"other", {row("c1", "example.com")}},
       std::nullopt,
       "passkeys listed with macOS: 0  keys in the Secure Enclave: 0  for sites: ",
       "passkeys listed with macOS: 0  keys in the Secure Enclave: 0",
       {}},
      {"rows of the older form",
       PasskeyRows{std::nullopt, {row("c1", "Example.com")}},
       std::nullopt,
       "passkeys listed with macOS: 1  keys in the Secure Enclave: 1  for sites: (left out, 11 "
       "characters)",
       "passkeys listed with macOS: 1  keys in the Secure Enclave: 1",
       {"c1"}},
      {"a lookup fails",
       PasskeyRows{"thumb",
                   {row("c1", "b.example"), row("c2", "a.example"), row("c3", "c.example")}},
       "c2",
       "passkeys listed with macOS: 3  keys in the Secure Enclave: (unknown)  for sites: "
       "a.example, b.example, "
       "c.example",
       "passkeys listed with macOS: 3  keys in the Secure Enclave: (unknown)",
       {"c1", "c2"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    menuBar.look.record = row.record;
    keys->failing = row.failing;
    keys->asked.clear();
    detailed.turnOn();
    const auto opening = send();
    clock.advance(60);
    // Makes the closing report fall due. Once that is sent nothing is left over, and the next case
    // starts a period of its own.
    detailed.turnOff();
    const auto closing = send();
    ASSERT_EQ(opening.size(), 1u);
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(line(opening[0].text, "passkeys"), row.opening);
    EXPECT_EQ(line(closing[0].text, "passkeys"), row.closing);
    // The list was cleared once for two reports that look up the same ids, so it holds them twice:
    // c1, c2, c1, c2 for the failing lookup.
    std::vector<std::string> askedTwice = row.asked;
    askedTwice.insert(askedTwice.end(), row.asked.begin(), row.asked.end());
    EXPECT_EQ(keys->asked, askedTwice);
  }
}

// A device id that cannot be read is noted in its place and the report still goes out, unlike a
// failure of the login item, which stops the send.
TEST_F(DiagnosticsReportsTest, UnreadableSessionAndDeviceIdentifier) {
  menuBar.look.session = SessionRead::unreadable();
  // With a held session a missing record would read "(unreadable)". Here the session decides
  // first, so the line says that nothing was read.
  menuBar.look.record.reset();
  deviceIds->fails = true;
  detailed.turnOn();
  const auto sent = send();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(line(sent[0].text, "session"),
            "session: (unreadable)  device registered: (unreadable)  open at login: registered");
  EXPECT_EQ(line(sent[0].text, "passkeys"),
            "passkeys listed with macOS: (not read without a Session)");
}

// The look is taken when a report is due, once per report: the count goes from 0 to 1 with the
// opening and to 3 with the two reports sent together.
TEST_F(DiagnosticsReportsTest, OneSendSendsEverythingDueAndNothingWhenNothingIs) {
  EXPECT_TRUE(send().empty());
  EXPECT_EQ(menuBar.asked, 0);

  detailed.turnOn();
  EXPECT_EQ(send().size(), 1u);
  EXPECT_EQ(menuBar.asked, 1);
  EXPECT_TRUE(send().empty());
  EXPECT_EQ(menuBar.asked, 1);

  // Over a period that has ended: its closing report, then the new opening.
  clock.advance(86400);
  // A day has passed, so the first period is over although nothing turned it off. Turning on again
  // must not drop its closing report, and the new period gets a reference of its own.
  detailed.turnOn();
  const auto sent = send();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].moment, ReportMoment::closing);
  EXPECT_EQ(sent[0].reference, "BCDE-FGHJ");
  EXPECT_EQ(sent[1].moment, ReportMoment::opening);
  EXPECT_NE(sent[1].reference, "BCDE-FGHJ");
  EXPECT_EQ(menuBar.asked, 3);
}

// Whether the look or a port fails, the exception must not leave the send. The report has been
// taken from the stored period by then, so the reports object has to hold on to it until a send
// succeeds.
TEST_F(DiagnosticsReportsTest, AFailedSendIsLoggedAndItsReportGoesFirstNextTime) {
  struct Case {
    std::string name;
    std::function<void(DiagnosticsReportsTest&)> failOnce;
  };
  const auto failure = std::make_exception_ptr(std::runtime_error("no answer"));
  const std::vector<Case> cases = {
      {"the look", [&](DiagnosticsReportsTest& t) { t.menuBar.failure = failure; }},
      {"a port of the text", [&](DiagnosticsReportsTest& t) { t.loginItem->failure = failure; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A report kept by the object, or the closing one that turnOff left in the defaults, would
    // turn up in the next case, so both places are emptied.
    reports_.reset();
    defaults->values.remove("detailed-diagnostics");
    testing::ScopedLogCapture capture;
    detailed.turnOn();
    c.failOnce(*this);

    EXPECT_TRUE(send().empty());
    ASSERT_EQ(capture.sink().records("MenuBar").size(), 1u);
    // The log names the exception's type; its message, "no answer", is not in the line.
    EXPECT_EQ(capture.sink().records("MenuBar")[0].redacted(),
              "Could not send a detailed-diagnostics report: runtime_error");
    // Taken already, so the period owes it no more: it is kept here.
    EXPECT_FALSE(detailed.takeDueReport());
    // The fake's failure was spent by the first try, so this send gets through with the report
    // kept from it.
    const auto sent = send();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].moment, ReportMoment::opening);
    EXPECT_TRUE(send().empty());
    detailed.turnOff();
  }
}

// The stored period goes on owing a report when the write that marks it taken fails. The reports
// object must therefore remember by itself what it has sent, or it would send the same one again.
TEST_F(DiagnosticsReportsTest, AReportTheSuiteCannotRecordAsTakenIsSentOnce) {
  detailed.turnOn();
  defaults->refusing = true;
  EXPECT_EQ(send().size(), 1u);
  EXPECT_TRUE(send().empty());
  // Asks the diagnostics directly, past the memory of the reports object, and gets the report that
  // was sent above.
  ASSERT_TRUE(detailed.takeDueReport()) << "the suite still owes the report";

  // Its closing report, which could not clear the period, too.
  clock.advance(86400);
  const auto closing = send();
  ASSERT_EQ(closing.size(), 1u);
  EXPECT_EQ(closing[0].moment, ReportMoment::closing);
  EXPECT_TRUE(send().empty());
}

TEST_F(DiagnosticsReportsTest, ShownSwitchFollowsTheStoredPeriod) {
  // The calendar settles the day of the end: from midnight UTC, 86400 seconds lead to midnight of
  // the next day, hence `tomorrow`.
  const Calendar utc("UTC");
  EXPECT_EQ(reports().shown(utc), DetailedDiagnosticsSwitch::turnedOff());
  detailed.turnOn();
  EXPECT_EQ(reports().shown(utc),
            DetailedDiagnosticsSwitch::turnedOn(DetailedDiagnosticsSwitch::EndsOn::tomorrow,
                                                start.addingTimeInterval(86400), "BCDE-FGHJ"));
}

}  // namespace
}  // namespace kavori
