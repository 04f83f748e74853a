#include "Kavori/SettingsPresentation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kavori {
namespace {

using Person = SettingsPresentation::Person;
using Session = SessionRead::Case;

const LocalDates& berlin() {
  static const LocalDates dates("en_US", "Europe/Berlin");
  return dates;
}

const Date now{788918400.0};

// Who the card names, and whether it offers signing out, for each session
// read and linked person.
TEST(SettingsPresentation, TheCardNamesThePersonOrTheComputerAndOffersSignOutOnlyWhileHeld) {
  struct Row {
    Session session;
    std::optional<ProfessionalPasskeys::Name> linked;
    std::string hostName;
    std::optional<Person> person;
    std::string shownHost;
    bool offersSignOut;
  };
  const ProfessionalPasskeys::Name ann{"Ann Lee", "AL"};
  const std::vector<Row> rows = {
      {Session::held, ann, "ann-laptop", Person{"Ann Lee", "AL"}, "ann-laptop", true},
      {Session::held, std::nullopt, "ann-laptop", std::nullopt, "ann-laptop", true},
      {Session::absent, std::nullopt, "ann-laptop", std::nullopt, "ann-laptop", false},
      {Session::unreadable, std::nullopt, "ann-laptop", std::nullopt, "ann-laptop", false},
      // A computer without a name of its own.
      {Session::held, ann, "", Person{"Ann Lee", "AL"}, "This computer", true},
      {Session::absent, std::nullopt, "", std::nullopt, "This computer", false},
  };
  for (const Row& row : rows) {
    SettingsSnapshot snapshot;
    snapshot.session = row.session;
    snapshot.linkedPerson = row.linked;
    const SettingsPresentation shown = presentSettings(snapshot, row.hostName, now, berlin());
    SCOPED_TRACE(static_cast<int>(row.session));
    EXPECT_EQ(shown.person, row.person);
    EXPECT_EQ(shown.hostName, row.shownHost);
    EXPECT_EQ(shown.hostLine, "On " + row.shownHost);
    EXPECT_EQ(shown.offersSignOut, row.offersSignOut);
  }
}

TEST(SettingsPresentation, OpenAtLoginShowsTheSwitchOnOnlyWhenRegisteredAndTheNoteOnlyWhenRefused) {
  struct Row {
    LoginItemStatus status;
    bool on;
    bool note;
  };
  const std::vector<Row> rows = {
      {LoginItemStatus::registered, true, false},
      {LoginItemStatus::notRegistered, false, false},
      {LoginItemStatus::notAllowed, false, true},
  };
  for (const Row& row : rows) {
    SettingsSnapshot snapshot;
    snapshot.openAtLogin = row.status;
    const SettingsPresentation shown = presentSettings(snapshot, "", now, berlin());
    EXPECT_EQ(shown.openAtLogin, row.on) << static_cast<int>(row.status);
    EXPECT_EQ(shown.loginItemRefused, row.note) << static_cast<int>(row.status);
  }
}

TEST(SettingsPresentation, TheHeaderSaysWhenTheLastSyncWasAndNothingBeforeTheFirst) {
  struct Row {
    std::optional<Date> lastSynced;
    std::optional<std::string> text;
  };
  const std::vector<Row> rows = {
      {std::nullopt, std::nullopt},
      {now, "Synced now"},
      {Date{now.timeIntervalSinceReferenceDate - 300}, "Synced 5 minutes ago"},
      {Date{now.timeIntervalSinceReferenceDate - 26 * 3600}, "Synced yesterday"},
  };
  for (const Row& row : rows) {
    SettingsSnapshot snapshot;
    snapshot.lastSynced = row.lastSynced;
    EXPECT_EQ(presentSettings(snapshot, "", now, berlin()).synced, row.text);
  }
}

}  // namespace
}  // namespace kavori
