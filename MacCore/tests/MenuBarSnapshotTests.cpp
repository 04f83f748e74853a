/*
 * Checks how a MacLook, the raw result of one look at the Mac, becomes what the menu bar shows.
 * MenuBarSnapshot::make() derives the status, the sorted rows and the reason for an empty list
 * from the same look, and homeLoadFailure() then compares the new snapshot with the one shown
 * before. The tests are mainly tables over these functions; one goes through a defaults file in a
 * temporary folder to cover rows in an older form. Of the helpers, passkeyRow() builds a row as
 * the store holds it and row() one as the menu shows it.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacCore/MenuBarSnapshot.hpp"
#include "Passkeys/AppGroupUserDefaultsPasskeyIdentityStore.hpp"
#include "Passkeys/PasskeyIdentityStoreError.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/LocalizedCollator.hpp"
#include "testing/Async.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using Attention = MenuBarStatus::Attention;
using Passkey = OrbadgeRow::Passkey;

// The session that counts in the tables below: a record under "thumb-1" belongs to it, one under
// "thumb-0" does not.
const SessionRead held = SessionRead::held("thumb-1");

PasskeyRow passkeyRow(std::string orbadgeId, std::string organization,
                      std::optional<std::string> jobTitle = std::nullopt,
                      std::optional<std::string> email = std::nullopt,
                      std::string rpId = "login.example.com") {
  return PasskeyRow{.orbadgeId = std::move(orbadgeId),
                    .credentialId = "cred",
                    .userHandle = "user",
                    .rpId = std::move(rpId),
                    .organizationName = std::move(organization),
                    .holderName = "Ada Lovelace",
                    .jobTitle = std::move(jobTitle),
                    .email = std::move(email)};
}

// Passing no session gives the older form of the record, which counts for whichever session is
// held.
PasskeyRows record(std::optional<std::string> session, std::vector<PasskeyRow> rows) {
  return PasskeyRows{std::move(session), std::move(rows)};
}

OrbadgeRow row(std::string id, std::string organization, std::string detail = "",
               Passkey passkey = Passkey::ready) {
  return OrbadgeRow{std::move(id), std::move(organization), std::move(detail), passkey};
}

PasskeyPassState registering(std::vector<OrbadgeRow> rows) {
  return PasskeyPassState::registering(PasskeyProgress{0, static_cast<std::int64_t>(rows.size())},
                                       std::move(rows));
}

std::vector<std::string> ids(const std::vector<OrbadgeRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

MacLook lookOf(SessionRead session, bool providerIsOn = true, bool updateWaiting = false) {
  MacLook look;
  look.session = std::move(session);
  look.providerIsOn = providerIsOn;
  look.updateWaiting = updateWaiting;
  // Empty and not absent: with a held session, an absent record means that the read failed, and
  // the snapshot would say that the list could not be loaded.
  look.record = PasskeyRows::empty();
  return look;
}

// The remembered setup state matters when nothing is stored, and there it decides between
// `notSetUp` and `sessionEnded`. A state of `setUp` with nothing stored is a sign-out and shows as
// `notSetUp`. An unreadable session is `sessionEnded` whatever was remembered, and a held one
// leaves the memory out, so the row that remembers a lost session still ends in a waiting update.
TEST(MenuBarStatusTest, TheSessionThenTheProviderThenAWaitingUpdateDecide) {
  struct Case {
    const char* name;
    SessionRead session;
    bool providerIsOn;
    bool updateWaiting;
    SetupState remembered;
    MenuBarStatus status;
  };
  const Case cases[] = {
      {"nothing stored, never set up", SessionRead::absent(), true, false, SetupState::notSetUp,
       MenuBarStatus::needsAttention(Attention::notSetUp)},
      {"nothing stored after setup (signed out)", SessionRead::absent(), true, false,
       SetupState::setUp, MenuBarStatus::needsAttention(Attention::notSetUp)},
      {"nothing stored after the session was lost", SessionRead::absent(), true, false,
       SetupState::sessionEnded, MenuBarStatus::needsAttention(Attention::sessionEnded)},
      {"nothing stored, provider off and an update waiting", SessionRead::absent(), false, true,
       SetupState::notSetUp, MenuBarStatus::needsAttention(Attention::notSetUp)},
      {"unreadable, whatever was remembered", SessionRead::unreadable(), true, true,
       SetupState::notSetUp, MenuBarStatus::needsAttention(Attention::sessionEnded)},
      {"unreadable after setup", SessionRead::unreadable(), true, false, SetupState::setUp,
       MenuBarStatus::needsAttention(Attention::sessionEnded)},
      {"held, provider off", held, false, false, SetupState::setUp,
       MenuBarStatus::needsAttention(Attention::providerOff)},
      {"held, provider off and an update waiting", held, false, true, SetupState::setUp,
       MenuBarStatus::needsAttention(Attention::providerOff)},
      {"held, an update waiting (the memory plays no part)", held, true, true,
       SetupState::sessionEnded, MenuBarStatus::updateWaiting()},
      {"held, provider on", held, true, false, SetupState::notSetUp, MenuBarStatus::ready()},
  };
  for (const auto& c : cases) {
    const MenuBarSnapshot snapshot =
        MenuBarSnapshot::make(lookOf(c.session, c.providerIsOn, c.updateWaiting), c.remembered);
    EXPECT_EQ(snapshot.status, c.status) << c.name;
    EXPECT_EQ(snapshot.session, c.session) << c.name;
  }
}

// A waiting update is the one status that looks ready and yet offers a fix, so neither the look
// nor the icon can be worked out from whether there is a fix. The three kinds of attention share
// look and icon and differ in the fix at most.
TEST(MenuBarStatusTest, LookIconAndFixOfEachStatus) {
  using Look = MenuBarStatus::Look;
  using Icon = MenuBarStatus::Icon;
  struct Case {
    MenuBarStatus status;
    Look look;
    Icon icon;
    std::optional<NoticeFix> fix;
  };
  const Case cases[] = {
      {MenuBarStatus::needsAttention(Attention::notSetUp), Look::needsAttention, Icon::muted,
       NoticeFix::setUp},
      {MenuBarStatus::needsAttention(Attention::sessionEnded), Look::needsAttention, Icon::muted,
       NoticeFix::setUp},
      {MenuBarStatus::needsAttention(Attention::providerOff), Look::needsAttention, Icon::muted,
       NoticeFix::turnOnInSystemSettings},
      {MenuBarStatus::updateWaiting(), Look::ready, Icon::updateBadge, NoticeFix::restart},
      {MenuBarStatus::ready(), Look::ready, Icon::plain, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].status.look(), cases[i].look) << "row " << i;
    EXPECT_EQ(cases[i].status.icon(), cases[i].icon) << "row " << i;
    EXPECT_EQ(cases[i].status.fix(), cases[i].fix) << "row " << i;
  }
}

// This pairing stands for the time before the first look: for an unreadable session make() gives
// `sessionEnded`, so it would not come from there. With no reason for the empty list, nothing is
// reported as failed before something was read.
TEST(MenuBarSnapshotTest, TheFirstSnapshotIsReadyWithAnUnreadableSessionAndNothingElse) {
  const MenuBarSnapshot initial = MenuBarSnapshot::initial();
  EXPECT_EQ(initial.status, MenuBarStatus::ready());
  EXPECT_EQ(initial.session, SessionRead::unreadable());
  EXPECT_TRUE(initial.orbadges.empty());
  EXPECT_EQ(initial.emptyList, std::nullopt);
  EXPECT_EQ(initial.lastSynced, std::nullopt);
}

TEST(MenuBarSnapshotTest, EqualityCoversEveryField) {
  MacLook look = lookOf(held);
  // One row is needed, because the check of the rows below alters orbadges[0].
  look.record = record("thumb-1", {passkeyRow("ob-1", "Acme")});
  look.lastSynced = Date{1000};
  const MenuBarSnapshot base = MenuBarSnapshot::make(look, SetupState::setUp);
  EXPECT_EQ(base, MenuBarSnapshot::make(look, SetupState::setUp));

  // Starts from `base` again before each change, so the two snapshots differ in one field at a
  // time and a field left out of the comparison would show.
  MenuBarSnapshot other = base;
  other.session = SessionRead::held("thumb-2");
  EXPECT_NE(base, other);
  other = base;
  other.orbadges[0].passkey = Passkey::registering;
  EXPECT_NE(base, other);
  other = base;
  other.emptyList = EmptyList::couldNotLoad;
  EXPECT_NE(base, other);
  other = base;
  other.lastSynced = Date{1001};
  EXPECT_NE(base, other);
  other = base;
  other.status = MenuBarStatus::updateWaiting();
  EXPECT_NE(base, other);
}

// Rows are merged by Orbadge id. A later row of the registering list replaces an earlier one, and
// a row of the record replaces both: "ob-1" arrives as "Acme", registering, and comes out as "Acme
// Corp", ready, with the record's detail. The result is sorted, so Beta before Acme in the list
// becomes Acme before Beta. Without a held session the result is empty, whatever the record and
// the pass contain.
TEST(MenuBarRowsTest, RecordRowsWinOverRegisteringOnesAndRowsOfAnotherSessionAreIgnored) {
  struct Case {
    const char* name;
    SessionRead session;
    std::optional<PasskeyRows> record;
    PasskeyPassState pass;
    std::vector<OrbadgeRow> rows;
  };
  const Case cases[] = {
      {"no session: nothing is looked at",
       SessionRead::absent(),
       record(std::nullopt, {passkeyRow("ob-1", "Acme")}),
       registering({row("ob-2", "Beta", "", Passkey::registering)}),
       {}},
      {"unreadable session: nothing",
       SessionRead::unreadable(),
       record("thumb-1", {passkeyRow("ob-1", "Acme")}),
       PasskeyPassState::idle(),
       {}},
      {"the registering list alone",
       held,
       std::nullopt,
       registering({row("ob-2", "Beta", "x", Passkey::registering), row("ob-1", "Acme", "y")}),
       {row("ob-1", "Acme", "y"), row("ob-2", "Beta", "x", Passkey::registering)}},
      {"a later registering row with the same id replaces the earlier",
       held,
       std::nullopt,
       registering({row("ob-1", "Acme", "old", Passkey::registering), row("ob-1", "Acme", "new")}),
       {row("ob-1", "Acme", "new")}},
      {"an Orbadge in both is ready, named as the record has it",
       held,
       record("thumb-1", {passkeyRow("ob-1", "Acme Corp", "Engineer")}),
       registering({row("ob-1", "Acme", "old", Passkey::registering),
                    row("ob-2", "Beta", "", Passkey::registering)}),
       {row("ob-1", "Acme Corp", "Engineer"), row("ob-2", "Beta", "", Passkey::registering)}},
      {"two relying parties of one Orbadge give one row, from the last",
       held,
       record("thumb-1", {passkeyRow("ob-1", "Acme", "First", std::nullopt, "a.example"),
                          passkeyRow("ob-1", "Acme West", "Second", std::nullopt, "b.example")}),
       PasskeyPassState::idle(),
       {row("ob-1", "Acme West", "Second")}},
      {"rows written under another session are ignored entirely",
       held,
       record("thumb-0", {passkeyRow("ob-1", "Acme")}),
       registering({row("ob-2", "Beta", "", Passkey::registering)}),
       {row("ob-2", "Beta", "", Passkey::registering)}},
      {"the older form without a session counts",
       held,
       record(std::nullopt, {passkeyRow("ob-1", "Acme")}),
       PasskeyPassState::listing(),
       {row("ob-1", "Acme")}},
      {"the registering list counts only while registering",
       held,
       record("thumb-1", {}),
       PasskeyPassState::notListed(),
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MenuBarSnapshot::rows(c.session, c.record, c.pass), c.rows) << c.name;
  }
}

// An empty string counts as absent at both steps, so a job title of "" falls through to the
// e-mail, and an empty e-mail leaves the detail empty instead of an absent value.
TEST(MenuBarRowsTest, TheDetailIsANonEmptyJobTitleElseTheEmailElseNothing) {
  struct Case {
    std::optional<std::string> jobTitle;
    std::optional<std::string> email;
    const char* detail;
  };
  const Case cases[] = {
      {"Engineer", "ada@example.com", "Engineer"},
      {"Engineer", std::nullopt, "Engineer"},
      {"", "ada@example.com", "ada@example.com"},
      {std::nullopt, "ada@example.com", "ada@example.com"},
      {"", "", ""},
      {std::nullopt, "", ""},
      {"", std::nullopt, ""},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto rows = MenuBarSnapshot::rows(
        held, record("thumb-1", {passkeyRow("ob-1", "Acme", c.jobTitle, c.email)}),
        PasskeyPassState::idle());
    // Stops the test here if the list is empty, since the next line reads its first row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].detail, c.detail) << "job title " << c.jobTitle.value_or("(none)")
                                        << ", e-mail " << c.email.value_or("(none)");
  }
}

// The older form is a JSON array with no session around it. Reading it must give a record whose
// session is absent, which then counts for the held session. The stored row has no job title, so
// its e-mail becomes the detail.
TEST(MenuBarRowsTest, RowsStoredInTheOlderBareListFormCount) {
  testing::TempDir temp;
  asio::io_context io;
  WorkerPool pool{1};
  auto defaults = std::make_shared<FileUserDefaults>(temp.path(), "group");
  const std::string bareList =
      R"([{"orbadgeId":"ob-1","credentialId":"cred","userHandle":"uh","rpId":"example.org",)"
      R"("organizationName":"Acme","holderName":"Ada","email":"ada@example.com"}])";
  // Written under the store's own key but past the store, to leave the older form there as bytes.
  defaults->set(AppGroupUserDefaultsPasskeyIdentityStore::key,
                PlistValue(Bytes(bareList.begin(), bareList.end())));
  AppGroupUserDefaultsPasskeyIdentityStore store(defaults, pool);

  MacLook look = lookOf(held);
  look.record = testing::runAsync(io, store.read());
  EXPECT_EQ(look.record->session, std::nullopt);
  EXPECT_EQ(MenuBarSnapshot::make(look, SetupState::setUp).orbadges,
            std::vector<OrbadgeRow>{row("ob-1", "Acme", "ada@example.com")});
}

// Organization and detail are compared by the rules of the language and the id by code point. The
// id comes last and settles ties, so the order does not depend on how the pass listed the rows.
TEST(MenuBarRowsTest, RowsSortByOrganizationThenDetailWithoutRegardToCaseThenById) {
  struct Case {
    const char* name;
    std::vector<OrbadgeRow> rows;  // as the pass lists them
    std::vector<std::string> order;
  };
  // In the first case the three Alphas tie, so detail "a" puts 3 first; 2 and 4 tie on "b" as well
  // and go by id, and beta follows. In the third, emile and Emile tie and go by id, 3 before 4,
  // the accented name comes after them, and Ezra is last because z follows m. By bytes, the
  // accented capital would come after Ezra.
  const Case cases[] = {
      {"Alpha and alpha compare the same, so detail and id order them",
       {row("1", "beta"), row("2", "alpha", "b"), row("3", "Alpha", "a"), row("4", "Alpha", "b")},
       {"3", "2", "4", "1"}},
      {"case plays no part, unlike in byte order",
       {row("z", "Zeta"), row("a", "alpha"), row("m", "MIDDLE")},
       {"a", "m", "z"}},
      {"accents count after the letters, not as bytes",
       {row("1", "Ezra"), row("2", "\u00C9mile"), row("3", "emile"), row("4", "Emile")},
       {"3", "4", "2", "1"}},
      {"details compare the same way",
       {row("1", "Acme", "B@x"), row("2", "acme", "a@y")},
       {"2", "1"}},
      {"ids in code-point order: capitals before small letters",
       {row("b", "Acme", "x"), row("B", "ACME", "X"), row("a", "acme", "x")},
       {"B", "a", "b"}},
      {"ids compared by code point beyond ASCII",
       {row("\u00E9", "Acme"), row("z", "Acme"), row("\U0001F600", "Acme")},
       {"z", "\u00E9", "\U0001F600"}},
  };
  for (const auto& c : cases) {
    // No record is given, so the rows come from the registering list alone and its order is the
    // input order.
    EXPECT_EQ(ids(MenuBarSnapshot::rows(held, std::nullopt, registering(c.rows))), c.order)
        << c.name;
  }
}

TEST(MenuBarRowsTest, TheOrderFollowsTheLanguageOfTheCollation) {
  // The same two rows change places with the language: German files the letter with O, before Z,
  // while Swedish has it as a letter of its own after Z.
  const OrbadgeRow oe = row("1", "\u00D6rebro");  // Örebro
  const OrbadgeRow zulu = row("2", "Zulu");
  EXPECT_TRUE(oe.sortsBefore(zulu, LocalizedCollator("de_DE.UTF-8")));
  EXPECT_FALSE(oe.sortsBefore(zulu, LocalizedCollator("sv_SE.UTF-8")));  // Ö after Z in Swedish
  EXPECT_TRUE(zulu.sortsBefore(oe, LocalizedCollator("sv_SE.UTF-8")));
  // Equal rows never sort first.
  EXPECT_FALSE(oe.sortsBefore(oe, LocalizedCollator("")));
  // Sorting needs a strict order, in which a row does not come before itself. This checks it
  // without a collator passed, the line above with one.
  EXPECT_FALSE(oe.sortsBefore(oe));
}

// The first character of the first word and of the last are taken, so "a b c d" gives "AD", and a
// single word gives one initial, not the same one twice. Runs of spaces make no empty words. A
// character is what a reader sees as one, possibly several code points, and its capital may be
// longer: the sharp s becomes "SS", so "acme" plus such a word yields three letters.
TEST(OrbadgeRowInitialsTest, FirstAndLastWordSplitAtSpacesOnlyUpperCased) {
  struct Case {
    const char* organization;
    const char* initials;
  };
  const Case cases[] = {
      {"north star labs", "NL"},
      {"acme", "A"},
      {"   acme    corp  ", "AC"},
      {"a b c d", "AD"},
      {"", ""},
      {"     ", ""},
      {"acme\tcorp", "A"},        // a tab separates nothing
      {"acme\u00A0corp", "A"},    // nor does a no-break space
      {"acme \u00DFeta", "ASS"},  // ß becomes two letters
      {"\u00DFeta", "SS"},
      {"e\u0301cole normale", "E\u0301N"},                     // a combining accent stays
      {"\U0001F44D\U0001F3FD club", "\U0001F44D\U0001F3FDC"},  // and a skin-tone modifier
      {"istanbul insaat", "II"},                               // no Turkish dotted I
      {"\u4E2D\u6587 \u516C\u53F8", "\u4E2D\u516C"},
  };
  for (const auto& c : cases) {
    // The quotation marks make leading and trailing spaces visible in a failure message.
    EXPECT_EQ(row("1", c.organization).initials(), c.initials) << "\"" << c.organization << "\"";
  }
}

// Three things must hold for a reason: a held session, no rows to show and no pass that may still
// bring some. Then a failed read, or a pass that came to no result, gives `couldNotLoad`; an empty
// list that was read properly gives `waitingForFirstOrbadge`. Rows of another session count as
// read but empty, so they lead to waiting and not to a failure.
TEST(MenuBarEmptyListTest, AReasonOnlyForAHeldSessionWithoutRowsAndNoPassUnderWay) {
  const std::exception_ptr failure =
      std::make_exception_ptr(PasskeyIdentityStoreError::unreadable());
  struct Case {
    const char* name;
    SessionRead session;
    std::optional<PasskeyRows> record;
    PasskeyPassState pass;
    std::optional<EmptyList> reason;
  };
  // The two registering states differ by their rows: with one row the failed read stays hidden
  // behind it, with none the failure is shown.
  const Case cases[] = {
      {"no session", SessionRead::absent(), std::nullopt, PasskeyPassState::notListed(),
       std::nullopt},
      {"unreadable session", SessionRead::unreadable(), std::nullopt, PasskeyPassState::idle(),
       std::nullopt},
      {"rows shown", held, record("thumb-1", {passkeyRow("ob-1", "Acme")}),
       PasskeyPassState::notListed(), std::nullopt},
      {"rows being registered, the read failing", held, std::nullopt,
       registering({row("ob-1", "Acme", "", Passkey::registering)}), std::nullopt},
      {"a listing pass under way, the read failing", held, std::nullopt,
       PasskeyPassState::listing(), std::nullopt},
      {"the newest pass came to no result", held, record("thumb-1", {}),
       PasskeyPassState::notListed(), EmptyList::couldNotLoad},
      {"the read failed", held, std::nullopt, PasskeyPassState::idle(), EmptyList::couldNotLoad},
      {"the read failed while registering nothing", held, std::nullopt, registering({}),
       EmptyList::couldNotLoad},
      {"idle with an empty record", held, record("thumb-1", {}), PasskeyPassState::idle(),
       EmptyList::waitingForFirstOrbadge},
      {"registering nothing yet", held, record("thumb-1", {}), registering({}),
       EmptyList::waitingForFirstOrbadge},
      {"only rows of another session", held, record("thumb-0", {passkeyRow("ob-1", "Acme")}),
       PasskeyPassState::idle(), EmptyList::waitingForFirstOrbadge},
  };
  for (const auto& c : cases) {
    MacLook look = lookOf(c.session);
    look.record = c.record;
    // A missing record comes with its failure, as a failed read would leave it. The cases without
    // a held session get one too and still must give no reason.
    if (!c.record) look.rowsFailure = failure;
    look.pass = c.pass;
    EXPECT_EQ(MenuBarSnapshot::make(look, SetupState::setUp).emptyList, c.reason) << c.name;
  }
}

// The fact is tied to a change and not to a state: it is reported when the list says
// `couldNotLoad` and the snapshot shown before did not. A read that fails behind rows or a listing
// pass is not reported at that moment.
TEST(MenuBarHomeLoadFactTest, ReportedOnceWhenTheListTurnsFailedAndAgainOnlyAfterItRecovered) {
  const std::exception_ptr failure =
      std::make_exception_ptr(PasskeyIdentityStoreError::unreadable());
  const auto failedLook = [&](PasskeyPassState pass) {
    MacLook look = lookOf(held);
    look.record.reset();
    look.rowsFailure = failure;
    look.pass = std::move(pass);
    return look;
  };
  const DeviceFact fact = DeviceFact::homeLoadFailed(FailureCase(failure));
  EXPECT_EQ(FailureCase(failure).name(), "PasskeyIdentityStoreError.unreadable");

  struct Step {
    const char* name;
    MacLook look;
    std::optional<DeviceFact> reported;
  };
  // The steps build on each other, so their order matters. The first differs from the initial
  // snapshot, which has no reason, and is reported; the next two stay failed and are silent. The
  // step with a registered row clears the reason, so the same failed read after it counts as a new
  // change. The listing pass clears it once more, which lets the last step report again.
  const Step steps[] = {
      {"the first failed look", failedLook(PasskeyPassState::idle()), fact},
      {"failing again while failed", failedLook(PasskeyPassState::idle()), std::nullopt},
      {"failing again after a pass with no result", failedLook(PasskeyPassState::notListed()),
       std::nullopt},
      {"failing while rows are registered", failedLook(registering({row("ob-1", "Acme")})),
       std::nullopt},
      {"failed once more: a new transition", failedLook(PasskeyPassState::idle()), fact},
      {"failing while a listing pass runs", failedLook(PasskeyPassState::listing()), std::nullopt},
      {"failed after the listing", failedLook(PasskeyPassState::idle()), fact},
  };
  MenuBarSnapshot shown = MenuBarSnapshot::initial();
  for (const auto& step : steps) {
    const MenuBarSnapshot next = MenuBarSnapshot::make(step.look, SetupState::setUp);
    EXPECT_EQ(next.homeLoadFailure(step.look.rowsFailure, shown), step.reported) << step.name;
    // Moved on after the comparison: done before it, a snapshot would be compared with itself and
    // no change would be seen.
    shown = next;
  }

  // A pass with no result is "could not load" too, but without a failed read
  // there is nothing to report.
  MacLook noResult = lookOf(held);
  // The record from lookOf() is empty but was read, so `rowsFailure` stays unset and the reason
  // comes from the pass alone.
  noResult.pass = PasskeyPassState::notListed();
  const MenuBarSnapshot next = MenuBarSnapshot::make(noResult, SetupState::setUp);
  ASSERT_EQ(next.emptyList, EmptyList::couldNotLoad);
  // Against the initial snapshot the list has just turned to `couldNotLoad`, so the change is
  // there; the missing failure is what keeps the fact back.
  EXPECT_EQ(next.homeLoadFailure(noResult.rowsFailure, MenuBarSnapshot::initial()), std::nullopt);
}

}  // namespace
}  // namespace kavori
