#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "MacCore/UpdateCheck.hpp"
#include "platform/Observation.hpp"
#include "testing/TestPendingUpdate.hpp"
#include "testing/TestUpdateFeed.hpp"

namespace kavori {
namespace {

using Answer = UpdateCheckResult::Answer;

const Date now{100000};

UpdateCheckResult heard(Answer answer, TimeInterval secondsAgo) {
  return {answer, now.addingTimeInterval(-secondsAgo)};
}

// The two ports in one state.
struct Ports {
  bool ready = false;
  bool checking = false;
  std::optional<UpdateCheckResult> latest;
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  void set(const Ports& ports) {
    update->ready.set(ports.ready);
    feed->checking.set(ports.checking);
    feed->answer.set(ports.latest);
    feed->checksAsked = 0;
  }

  std::shared_ptr<testing::TestUpdateFeed> feed = std::make_shared<testing::TestUpdateFeed>();
  std::shared_ptr<testing::TestPendingUpdate> update =
      std::make_shared<testing::TestPendingUpdate>();
  UpdateCheck check{feed, update, [] { return now; }};
};

TEST(UpdateLineTest, WhatEachLineOffers) {
  struct Case {
    UpdateLine line;
    bool offersCheck;
    bool isWorking;
  };
  const Case cases[] = {
      {UpdateLine::notChecked, true, false},    {UpdateLine::checking, false, true},
      {UpdateLine::downloading, false, true},   {UpdateLine::upToDate, true, false},
      {UpdateLine::couldNotCheck, true, false}, {UpdateLine::ready, false, false},
      {UpdateLine::restarting, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(offersCheck(c.line), c.offersCheck) << static_cast<int>(c.line);
    EXPECT_EQ(isWorking(c.line), c.isWorking) << static_cast<int>(c.line);
  }
}

TEST_F(UpdateCheckTest, TheLineIsAReadyUpdateThenARunningCheckThenTheNewestAnswer) {
  struct Case {
    const char* name;
    Ports ports;
    UpdateLine line;
  };
  const Case cases[] = {
      {"nothing heard", {}, UpdateLine::notChecked},
      {"checking", {false, true, std::nullopt}, UpdateLine::checking},
      {"checking again after an answer",
       {false, true, heard(Answer::upToDate, 5)},
       UpdateLine::checking},
      {"ready while a check runs", {true, true, heard(Answer::found, 5)}, UpdateLine::ready},
      {"ready before any answer", {true, false, std::nullopt}, UpdateLine::ready},
      {"up to date", {false, false, heard(Answer::upToDate, 5)}, UpdateLine::upToDate},
      {"found: downloading", {false, false, heard(Answer::found, 5)}, UpdateLine::downloading},
      {"failed", {false, false, heard(Answer::failed, 5)}, UpdateLine::couldNotCheck},
  };
  for (const auto& c : cases) {
    set(c.ports);
    EXPECT_EQ(check.line(), c.line) << c.name;
  }
}

TEST_F(UpdateCheckTest, OpeningThePopoverChecksWhenNothingWasHeardOrTheAnswerIsFiveMinutesOld) {
  struct Case {
    const char* name;
    Ports ports;
    bool checks;
  };
  const Case cases[] = {
      {"nothing heard yet", {}, true},
      {"up to date 299 s ago", {false, false, heard(Answer::upToDate, 299)}, false},
      {"up to date 299.9 s ago", {false, false, heard(Answer::upToDate, 299.9)}, false},
      {"up to date 300 s ago", {false, false, heard(Answer::upToDate, 300)}, true},
      {"failed 300 s ago", {false, false, heard(Answer::failed, 300)}, true},
      {"failed 299 s ago", {false, false, heard(Answer::failed, 299)}, false},
      {"heard in the future (the clock went back)",
       {false, false, heard(Answer::upToDate, -3600)},
       false},
      {"300 s old, but a check runs", {false, true, heard(Answer::upToDate, 300)}, false},
      {"300 s old, but an update is ready", {true, false, heard(Answer::upToDate, 300)}, false},
      {"found 300 s ago: it is being downloaded", {false, false, heard(Answer::found, 300)}, false},
      {"found a day ago", {false, false, heard(Answer::found, 86400)}, false},
      {"nothing heard, a check runs", {false, true, std::nullopt}, false},
      {"nothing heard, an update ready", {true, false, std::nullopt}, false},
  };
  for (const auto& c : cases) {
    set(c.ports);
    check.popoverOpened();
    EXPECT_EQ(feed->checksAsked, c.checks ? 1 : 0) << c.name;
  }
}

TEST_F(UpdateCheckTest, CheckForUpdatesAsksTheFeedUnlessAnUpdateWaitsIsFoundOrAChecksRuns) {
  struct Case {
    const char* name;
    Ports ports;
    bool checks;
  };
  const Case cases[] = {
      {"nothing heard", {}, true},
      {"up to date a moment ago", {false, false, heard(Answer::upToDate, 1)}, true},
      {"failed a moment ago", {false, false, heard(Answer::failed, 1)}, true},
      {"found", {false, false, heard(Answer::found, 1)}, false},
      {"a check runs", {false, true, heard(Answer::upToDate, 1)}, false},
      {"an update is ready", {true, false, heard(Answer::upToDate, 1)}, false},
  };
  for (const auto& c : cases) {
    set(c.ports);
    check.checkNow();
    EXPECT_EQ(feed->checksAsked, c.checks ? 1 : 0) << c.name;
  }
}

TEST_F(UpdateCheckTest, AFeedThatDeclinesLeavesTheLineAsItWas) {
  set({false, false, heard(Answer::failed, 400)});
  feed->declines = true;
  check.popoverOpened();
  EXPECT_EQ(feed->checksAsked, 1);
  EXPECT_EQ(check.line(), UpdateLine::couldNotCheck);
}

TEST_F(UpdateCheckTest, AViewReadingTheLineHearsOfTheFeedAndThePendingUpdate) {
  int changes = 0;
  const auto watch = [&] {
    withObservationTracking([&] { (void)check.line(); }, [&] { ++changes; });
  };
  watch();
  check.checkNow();  // starts a check: the line reads "checking"
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(check.line(), UpdateLine::checking);
  watch();
  update->ready.set(true);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(check.line(), UpdateLine::ready);
}

}  // namespace
}  // namespace kavori
