#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <map>

#include "AppFoundation/NoDiagnostics.hpp"
#include "MacCore/AppGroupDetailedDiagnosticsStore.hpp"
#include "MacCore/AppGroupDiagnosticsSharing.hpp"
#include "MacCore/DetailedDiagnostics.hpp"
#include "MacCore/DetailedDiagnosticsSwitch.hpp"
#include "MacCore/DiagnosticsReference.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

using State = DetailedDiagnosticsState;

// The app group's defaults with a period store over them and a period on the
// manual clock.
class DetailedDiagnosticsTest : public ::testing::Test {
 protected:
  std::optional<PlistValue> stored() const { return defaults->object("detailed-diagnostics"); }
  void store(PlistValue value) { defaults->set("detailed-diagnostics", std::move(value)); }
  Date at(TimeInterval sinceStart) const { return start.addingTimeInterval(sinceStart); }

  asio::io_context io;
  testing::ManualClock clock{io};
  const Date start = clock.now();
  std::shared_ptr<UserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
  std::shared_ptr<AppGroupDetailedDiagnosticsStore> periods =
      std::make_shared<AppGroupDetailedDiagnosticsStore>(defaults);
  DetailedDiagnostics detailed{periods, [this] { return clock.now(); },
                               std::make_shared<testing::FixedRandom>()};
};

TEST_F(DetailedDiagnosticsTest, TurningOnTwiceKeepsTheFirstPeriod) {
  EXPECT_EQ(detailed.state(), State::inactive());
  detailed.turnOn();
  const auto first = stored();
  ASSERT_TRUE(first);
  const auto period = periods->read();
  ASSERT_TRUE(period);
  EXPECT_EQ(period->startedAt, start);
  EXPECT_EQ(period->until, at(86400));
  EXPECT_EQ(detailed.state(), State::active(at(86400), period->reference, true));

  clock.advance(60);
  detailed.turnOn();
  EXPECT_EQ(stored(), first);
}

TEST_F(DetailedDiagnosticsTest, PeriodStateOverItsDay) {
  detailed.turnOn();
  const std::string reference = periods->read()->reference;
  const auto active = State::active(at(86400), reference, true);
  const auto ended = State::ended(reference, start, at(86400));

  struct Row {
    TimeInterval advance;
    State expected;
  };
  // Elapsed time decides, to the second: active until just before +86400 s.
  for (const Row& row : {Row{0, active}, Row{86399, active}, Row{1, ended}, Row{1000, ended}}) {
    clock.advance(row.advance);
    EXPECT_EQ(detailed.state(), row.expected) << clock.now().timeIntervalSince(start);
    EXPECT_EQ(detailed.isOn(), row.expected.isActive());
  }
}

TEST_F(DetailedDiagnosticsTest, LaterPlannedEndIsCappedAtOneDay) {
  periods->save(
      DetailedDiagnosticsPeriod{start, at(90000), "ABCD-EFGH", true, false, std::nullopt});
  const Calendar utc("UTC");
  clock.advance(86000);
  EXPECT_EQ(detailed.state(), State::active(at(86400), "ABCD-EFGH", false));
  EXPECT_EQ(DetailedDiagnosticsSwitch::of(detailed.state(), clock.now(), utc),
            DetailedDiagnosticsSwitch::turnedOn(DetailedDiagnosticsSwitch::EndsOn::tomorrow,
                                                at(86400), "ABCD-EFGH"));
  clock.advance(400);
  EXPECT_EQ(detailed.state(), State::ended("ABCD-EFGH", start, at(86400)));
  EXPECT_EQ(detailed.takeDueReport(),
            (ReportDue{ReportMoment::closing, "ABCD-EFGH", start, at(86400)}));
  EXPECT_FALSE(stored());
}

TEST_F(DetailedDiagnosticsTest, ClockSetBackBeforeTheStartEndsThePeriod) {
  detailed.turnOn();
  const std::string reference = periods->read()->reference;
  clock.setWallClock(at(-3600));
  EXPECT_EQ(detailed.state(), State::ended(reference, start, at(86400)));
  // Turning off does nothing to a period that is not on.
  const auto before = stored();
  detailed.turnOff();
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(detailed.takeDueReport(),
            (ReportDue{ReportMoment::closing, reference, start, at(86400)}));
  EXPECT_FALSE(detailed.takeDueReport());
}

TEST_F(DetailedDiagnosticsTest, OpeningReportCoversTheTimeUntilItIsTaken) {
  detailed.turnOn();
  const std::string reference = periods->read()->reference;
  clock.advance(90);
  EXPECT_EQ(detailed.takeDueReport(), (ReportDue{ReportMoment::opening, reference, start, at(90)}));
  EXPECT_EQ(detailed.state(), State::active(at(86400), reference, false));
  EXPECT_FALSE(detailed.takeDueReport());

  clock.advance(30);
  detailed.turnOff();
  EXPECT_EQ(detailed.state(), State::ended(reference, start, at(120)));
  EXPECT_EQ(detailed.takeDueReport(),
            (ReportDue{ReportMoment::closing, reference, start, at(120)}));
  EXPECT_EQ(detailed.state(), State::inactive());
}

TEST_F(DetailedDiagnosticsTest, TurnedOffBeforeItsOpeningReportGivesOnlyTheClosingOne) {
  detailed.turnOn();
  const std::string reference = periods->read()->reference;
  clock.advance(10);
  detailed.turnOff();
  EXPECT_EQ(detailed.takeDueReport(), (ReportDue{ReportMoment::closing, reference, start, at(10)}));
  EXPECT_FALSE(detailed.takeDueReport());
  EXPECT_FALSE(stored());
}

TEST_F(DetailedDiagnosticsTest, TurningOnOverAnEndedPeriodOwesItsClosingReportFirst) {
  detailed.turnOn();
  const std::string old = periods->read()->reference;
  ASSERT_TRUE(detailed.takeDueReport());
  clock.advance(86400 + 50);
  detailed.turnOn();
  const std::string fresh = periods->read()->reference;
  EXPECT_NE(fresh, old);

  // Three takes: the old closing report, the new opening report, nothing.
  EXPECT_EQ(detailed.takeDueReport(), (ReportDue{ReportMoment::closing, old, start, at(86400)}));
  EXPECT_EQ(detailed.takeDueReport(),
            (ReportDue{ReportMoment::opening, fresh, at(86450), at(86450)}));
  EXPECT_FALSE(detailed.takeDueReport());
  EXPECT_TRUE(detailed.isOn());
}

TEST_F(DetailedDiagnosticsTest, OwedReportTravelsOnAndTheEndedPeriodsOwnIsNeverGiven) {
  const ReportDue older{ReportMoment::closing, "PAST-2345", at(-200000), at(-113600)};
  periods->save(
      DetailedDiagnosticsPeriod{at(-100000), at(-13600), "MDDL-6789", false, false, older});
  detailed.turnOn();
  EXPECT_EQ(periods->read()->owed, older);
  EXPECT_EQ(detailed.takeDueReport(), older);
  const auto opening = detailed.takeDueReport();
  ASSERT_TRUE(opening);
  EXPECT_EQ(opening->moment, ReportMoment::opening);
  EXPECT_NE(opening->reference, "MDDL-6789");
  EXPECT_FALSE(detailed.takeDueReport());
}

TEST_F(DetailedDiagnosticsTest, StoredFormHoldsDatesAndBooleansAndReadsBack) {
  const DetailedDiagnosticsPeriod period{
      start, at(86400), "ABCD-2345",
      true,  false,     ReportDue{ReportMoment::closing, "WXYZ-6789", at(-90000), at(-3600)}};
  periods->save(period);
  EXPECT_EQ(periods->read(), period);

  const auto dictionary = *stored()->asDictionary();
  EXPECT_EQ(dictionary.at("startedAt"), PlistValue(start));
  EXPECT_EQ(dictionary.at("until"), PlistValue(at(86400)));
  EXPECT_EQ(dictionary.at("reference"), PlistValue("ABCD-2345"));
  EXPECT_EQ(dictionary.at("openingReportTaken"), PlistValue(true));
  EXPECT_EQ(dictionary.at("turnedOff"), PlistValue(false));
  EXPECT_EQ(dictionary.at("owed"),
            PlistValue(PlistDictionary{{"moment", PlistValue("closing")},
                                       {"reference", PlistValue("WXYZ-6789")},
                                       {"since", PlistValue(at(-90000))},
                                       {"until", PlistValue(at(-3600))}}));
  EXPECT_EQ(dictionary.size(), 6u);

  auto without = period;
  without.owed.reset();
  periods->save(without);
  EXPECT_FALSE(stored()->asDictionary()->contains("owed"));
  periods->clear();
  EXPECT_FALSE(stored());
}

TEST_F(DetailedDiagnosticsTest, ValuesOfAnotherTypeReadAsNoPeriod) {
  const PlistDictionary good{{"startedAt", PlistValue(start)},
                             {"until", PlistValue(at(86400))},
                             {"reference", PlistValue("ABCD-2345")},
                             {"openingReportTaken", PlistValue(false)},
                             {"turnedOff", PlistValue(false)}};
  const auto with = [&good](const char* key, std::optional<PlistValue> value) {
    auto changed = good;
    if (value) {
      changed[key] = *value;
    } else {
      changed.erase(key);
    }
    return PlistValue(changed);
  };
  const std::map<std::string, PlistValue> bad{
      {"startedAt as a number",
       with("startedAt", PlistValue(start.timeIntervalSinceReferenceDate))},
      {"until as a text", with("until", PlistValue("2026-01-02T00:00:00Z"))},
      {"reference missing", with("reference", std::nullopt)},
      {"reference as a number", with("reference", PlistValue(7))},
      // Text of another form, which would reach every report's first line
      // and its tag.
      {"reference in small letters", with("reference", PlistValue("abcd-2345"))},
      {"reference with a letter not of the alphabet", with("reference", PlistValue("ABCD-234O"))},
      {"reference without its hyphen", with("reference", PlistValue("ABCD12345"))},
      {"reference too short", with("reference", PlistValue("ABCD-234"))},
      {"reference with a line after it",
       with("reference", PlistValue("ABCD-2345\nSubject: something else"))},
      {"reference of ten thousand characters",
       with("reference", PlistValue(std::string(10000, 'A')))},
      {"openingReportTaken as the number 1", with("openingReportTaken", PlistValue(1))},
      {"turnedOff as a text", with("turnedOff", PlistValue("false"))},
      {"a text in place of the dictionary", PlistValue("ABCD-2345")},
  };
  for (const auto& [name, value] : bad) {
    SCOPED_TRACE(name);
    store(value);
    EXPECT_FALSE(periods->read());
    EXPECT_EQ(detailed.state(), State::inactive());
    EXPECT_FALSE(detailed.takeDueReport());
    // A fresh period that owes nothing.
    detailed.turnOn();
    ASSERT_TRUE(periods->read());
    EXPECT_FALSE(periods->read()->owed);
  }
}

TEST_F(DetailedDiagnosticsTest, UnreadableOwedReportLeavesThePeriodWithoutOne) {
  const PlistDictionary owed{{"moment", PlistValue("closing")},
                             {"reference", PlistValue("WXYZ-6789")},
                             {"since", PlistValue(at(-10))},
                             {"until", PlistValue(at(-5))}};
  const auto withOwed = [this](PlistValue owedValue) {
    return PlistValue(PlistDictionary{{"startedAt", PlistValue(start)},
                                      {"until", PlistValue(at(86400))},
                                      {"reference", PlistValue("ABCD-2345")},
                                      {"openingReportTaken", PlistValue(true)},
                                      {"turnedOff", PlistValue(false)},
                                      {"owed", std::move(owedValue)}});
  };
  auto middle = owed;
  middle["moment"] = PlistValue("middle");
  auto textDate = owed;
  textDate["since"] = PlistValue("yesterday");
  auto noReference = owed;
  noReference.erase("reference");
  auto badReference = owed;
  badReference["reference"] = PlistValue("WXYZ-6789\n");
  for (const auto& value : {PlistValue(middle), PlistValue(textDate), PlistValue(noReference),
                            PlistValue(badReference), PlistValue("closing")}) {
    store(withOwed(value));
    const auto period = periods->read();
    ASSERT_TRUE(period);
    EXPECT_EQ(period->reference, "ABCD-2345");
    EXPECT_FALSE(period->owed);
  }
}

TEST_F(DetailedDiagnosticsTest, ReferenceCodesUseTheAlphabetUniformly) {
  testing::FixedRandom random(0);
  std::map<char, int> seen;
  // 32 codes draw 256 bytes: every byte value once.
  for (int i = 0; i < 32; ++i) {
    const std::string code = diagnosticsReference(random);
    ASSERT_EQ(code.size(), 9u);
    EXPECT_EQ(code[4], '-');
    for (std::size_t j = 0; j < code.size(); ++j) {
      if (j == 4) continue;
      EXPECT_EQ(std::string("IO01").find(code[j]), std::string::npos) << code;
      ++seen[code[j]];
    }
  }
  ASSERT_EQ(seen.size(), 32u);
  for (const auto& [character, count] : seen) EXPECT_EQ(count, 8) << character;
}

TEST_F(DetailedDiagnosticsTest, SwitchCountsDaysByTheCalendar) {
  using EndsOn = DetailedDiagnosticsSwitch::EndsOn;
  const Calendar berlin("Europe/Berlin");
  const auto on = [](Date ends) { return State::active(ends, "ABCD-EFGH", false); };
  const Date morning = Date::fromTimeIntervalSince1970(1768035600);  // 2026-01-10 10:00 in Berlin
  const Date lateEvening =
      Date::fromTimeIntervalSince1970(1768086000);  // 2026-01-11 00:00 in Berlin
  struct Row {
    Date now;
    Date ends;
    std::optional<EndsOn> expected;
  };
  // The night clocks go forward: 2026-03-28 23:30 to 2026-03-30 00:30 local
  // is one day of elapsed time, yet ends two calendar days later.
  const Date beforeChange = Date::fromTimeIntervalSince1970(1774737000);
  for (const Row& row : {
           Row{morning, morning.addingTimeInterval(3600), EndsOn::today},
           Row{morning, lateEvening.addingTimeInterval(1800), EndsOn::tomorrow},
           Row{morning, morning.addingTimeInterval(86400), EndsOn::tomorrow},
           Row{morning, morning.addingTimeInterval(2 * 86400), EndsOn::aLaterDay},
           Row{beforeChange, beforeChange.addingTimeInterval(86400), EndsOn::aLaterDay},
       }) {
    EXPECT_EQ(DetailedDiagnosticsSwitch::of(on(row.ends), row.now, berlin),
              DetailedDiagnosticsSwitch::turnedOn(*row.expected, row.ends, "ABCD-EFGH"));
  }
  EXPECT_EQ(DetailedDiagnosticsSwitch::of(State::inactive(), morning, berlin),
            DetailedDiagnosticsSwitch::turnedOff());
  EXPECT_EQ(DetailedDiagnosticsSwitch::of(State::ended("A", morning, morning), morning, berlin),
            DetailedDiagnosticsSwitch::turnedOff());
}

// Counts the reads of the period, to show when sharing consults it.
class CountingStore final : public DetailedDiagnosticsStore {
 public:
  explicit CountingStore(std::shared_ptr<DetailedDiagnosticsStore> inner)
      : inner_(std::move(inner)) {}
  std::optional<DetailedDiagnosticsPeriod> read() const override {
    ++reads;
    return inner_->read();
  }
  void save(const DetailedDiagnosticsPeriod& period) override { inner_->save(period); }
  void clear() override { inner_->clear(); }
  mutable int reads = 0;

 private:
  std::shared_ptr<DetailedDiagnosticsStore> inner_;
};

TEST_F(DetailedDiagnosticsTest, SharingIsTheSwitchOrAnActivePeriod) {
  auto counting = std::make_shared<CountingStore>(periods);
  const DetailedDiagnostics observed(
      counting, [this] { return clock.now(); }, std::make_shared<testing::FixedRandom>());
  const AppGroupDiagnosticsSharing sharing(defaults, observed);

  struct Row {
    const char* name;
    std::optional<PlistValue> value;
    bool shares;
  };
  for (const Row& row :
       {Row{"absent", std::nullopt, true}, Row{"a text", PlistValue("no"), true},
        Row{"a date", PlistValue(start), true}, Row{"true", PlistValue(true), true},
        Row{"false", PlistValue(false), false}}) {
    SCOPED_TRACE(row.name);
    if (row.value) {
      defaults->set("shareDiagnostics", *row.value);
    } else {
      defaults->remove("shareDiagnostics");
    }
    counting->reads = 0;
    EXPECT_EQ(sharing.sharesDiagnostics(), row.shares);
    EXPECT_EQ(sharing.isOn(), row.shares);
    // The period is read only when the switch is off.
    EXPECT_EQ(counting->reads, row.shares ? 0 : 1);
  }
  observed.turnOn();
  EXPECT_FALSE(sharing.sharesDiagnostics());
  EXPECT_TRUE(sharing.isOn());
  observed.turnOff();
  EXPECT_FALSE(sharing.isOn());
}

// A reporter that records its start.
class StartRecorder final : public DiagnosticsReporter {
 public:
  void report(const CeremonyOutcome&) noexcept override {}
  void report(const DeviceFact&) noexcept override {}
  void start(InstallIDSource installID) override { started = static_cast<bool>(installID); }
  void stop() override {}
  bool started = false;
};

TEST(AppGroupDiagnosticsSharingStartTest, StartsTheReporterOrReportsNothing) {
  auto reporter = std::make_shared<StartRecorder>();
  const auto source = []() -> asio::awaitable<std::optional<std::string>> { co_return "id"; };
  EXPECT_EQ(AppGroupDiagnosticsSharing::start(reporter, source), reporter);
  EXPECT_TRUE(reporter->started);
  const auto none = AppGroupDiagnosticsSharing::start(nullptr, source);
  EXPECT_TRUE(std::dynamic_pointer_cast<NoDiagnostics>(none));
}

}  // namespace
}  // namespace kavori
