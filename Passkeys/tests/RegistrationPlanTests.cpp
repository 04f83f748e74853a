#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CredentialsFixture.hpp"
#include "Passkeys/PasskeyIdentityStoreError.hpp"
#include "Passkeys/PasskeyRegistrationPlan.hpp"
#include "testing/Async.hpp"

namespace kavori {
namespace {

using testing::sessionS;
using testing::sessionT;

// Slots are written "A x": the Orbadge, a blank, the relying party.
PasskeySlot slotOf(const std::string& text) {
  const auto blank = text.find(' ');
  return PasskeySlot(text.substr(0, blank), text.substr(blank + 1));
}

std::set<std::string> texts(const PasskeyRegistrationPlan::Slots& slots) {
  std::set<std::string> out;
  for (const PasskeySlot& s : slots) out.insert(s.orbadgeId() + " " + s.rpId());
  return out;
}

PasskeyRegistrationPlan::Slots slotsOf(const std::set<std::string>& slots) {
  PasskeyRegistrationPlan::Slots out;
  for (const std::string& s : slots) out.insert(slotOf(s));
  return out;
}

struct ListingSpec {
  std::set<std::string> wanted;
  // Slot and credential id of each listed passkey.
  std::vector<std::pair<std::string, std::string>> passkeys;
};

PasskeyListing listingOf(const ListingSpec& spec) {
  PasskeyListing::Passkeys passkeys;
  for (const auto& [text, credentialId] : spec.passkeys) {
    const PasskeySlot s = slotOf(text);
    passkeys.emplace(s, Passkey("pk", credentialId, s.rpId(), "user"));
  }
  return PasskeyListing("device-1", std::move(passkeys), slotsOf(spec.wanted));
}

TEST(RegistrationPlanTest, PlansByTheCase) {
  struct Case {
    std::string name;
    std::vector<std::string> listed;
    std::optional<ListingSpec> listing;
    // Slot and credential id of each stored row, in stored order.
    std::vector<std::pair<std::string, std::string>> rows;
    std::optional<std::string> rowsSession;
    std::optional<std::string> session;
    // Credential ids whose key is gone (every other key of a row or a listed
    // passkey is held).
    std::set<std::string> keysGone;
    std::set<std::string> toRegister, held, prune, adopt;
  };
  const ListingSpec workedListing{{"A x", "A y", "B z", "C w"},
                                  {{"A x", "1"}, {"B z", "2"}, {"C w", "3"}}};
  const std::vector<std::pair<std::string, std::string>> workedRows = {
      {"A x", "1"}, {"A q", "4"}, {"B z", "9"}, {"D v", "5"}};
  const std::vector<Case> cases = {
      {.name = "the worked example",
       .listed = {"A", "B"},
       .listing = workedListing,
       .rows = workedRows,
       .rowsSession = sessionS,
       .session = sessionS,
       // (A q) is not listed and (B z) is listed with another id: not held.
       .toRegister = {"A y"},
       .held = {"A x"},
       .prune = {"A q", "D v"},
       .adopt = {"B z"}},
      {.name = "no session: nothing held, the rest as usual",
       .listed = {"A", "B"},
       .listing = workedListing,
       .rows = workedRows,
       .rowsSession = sessionS,
       .session = std::nullopt,
       .toRegister = {"A y"},
       .prune = {"A q", "D v"},
       .adopt = {"B z"}},
      {.name = "rows of another session: nothing held, the rest as usual",
       .listed = {"A", "B"},
       .listing = workedListing,
       .rows = workedRows,
       .rowsSession = sessionT,
       .session = sessionS,
       .toRegister = {"A y"},
       .prune = {"A q", "D v"},
       .adopt = {"B z"}},
      {.name = "a listed row whose key is gone is not held, and its slot is registered again",
       .listed = {"A", "B"},
       .listing = workedListing,
       .rows = workedRows,
       .rowsSession = sessionS,
       .session = sessionS,
       .keysGone = {"1"},
       .toRegister = {"A x", "A y"},
       .prune = {"A q", "D v"},
       .adopt = {"B z"}},
      {.name = "set up again after a sign-out: the server kept the device's passkeys, the keys "
               "and rows are gone",
       .listed = {"A", "B"},
       .listing = ListingSpec{{"A x", "B z"}, {{"A x", "1"}, {"B z", "2"}}},
       .rows = {},
       .rowsSession = std::nullopt,
       .session = sessionS,
       .keysGone = {"1", "2"},
       .toRegister = {"A x", "B z"}},
      {.name = "a listed passkey whose key is gone is never adopted, one whose key is held is",
       .listed = {"A"},
       .listing = ListingSpec{{"A x", "A y"}, {{"A x", "1"}, {"A y", "2"}}},
       .rows = {},
       .rowsSession = std::nullopt,
       .session = sessionS,
       .keysGone = {"2"},
       .toRegister = {"A y"},
       .adopt = {"A x"}},
      {.name = "a row no longer wanted whose listed passkey has no key goes",
       .listed = {"A"},
       .listing = ListingSpec{{"A x"}, {{"A x", "1"}, {"A y", "2"}}},
       .rows = {{"A x", "1"}, {"A y", "2"}},
       .rowsSession = sessionS,
       .session = sessionS,
       .keysGone = {"2"},
       .held = {"A x"},
       .prune = {"A y"}},
      {.name = "no listing: only rows of Orbadges no longer listed go",
       .listed = {"A", "B"},
       .listing = std::nullopt,
       .rows = {{"A x", "1"}, {"D v", "5"}},
       .rowsSession = sessionS,
       .session = sessionS,
       .held = {"A x", "D v"},
       .prune = {"D v"}},
      {.name = "nothing listed: every row goes",
       .listed = {},
       .listing = ListingSpec{{"A x"}, {{"A x", "1"}}},
       .rows = {{"A x", "1"}, {"B y", "2"}},
       .rowsSession = sessionS,
       .session = sessionS,
       .held = {"A x"},
       .prune = {"A x", "B y"}},
      {.name = "an Orbadge without wanted slots keeps its rows",
       .listed = {"A", "B"},
       .listing = ListingSpec{{"B z"}, {{"B z", "2"}}},
       .rows = {{"A x", "1"}, {"A y", "3"}, {"B z", "2"}},
       .rowsSession = sessionS,
       .session = sessionS,
       .held = {"B z"}},
      {.name = "a row no longer wanted but still listed stays",
       .listed = {"A"},
       .listing = ListingSpec{{"A x"}, {{"A x", "1"}, {"A y", "2"}}},
       .rows = {{"A x", "1"}, {"A y", "2"}},
       .rowsSession = sessionS,
       .session = sessionS,
       .held = {"A x", "A y"}},
      {.name = "duplicate slots: the later row matches the listing",
       .listed = {"A"},
       .listing = ListingSpec{{"A x"}, {{"A x", "2"}}},
       .rows = {{"A x", "1"}, {"A x", "2"}},
       .rowsSession = sessionS,
       .session = sessionS,
       .held = {"A x"}},
      {.name = "duplicate slots: the later row differs from the listing",
       .listed = {"A"},
       .listing = ListingSpec{{"A x"}, {{"A x", "2"}}},
       .rows = {{"A x", "2"}, {"A x", "1"}},
       .rowsSession = sessionS,
       .session = sessionS,
       .held = {"A x"},
       .adopt = {"A x"}},
      {.name = "a wanted slot of an Orbadge not listed is not registered",
       .listed = {"A"},
       .listing = ListingSpec{{"A x", "B y"}, {}},
       .rows = {},
       .rowsSession = std::nullopt,
       .session = sessionS,
       .toRegister = {"A x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = std::make_shared<testing::InMemoryPasskeyRows>();
    auto keys = std::make_shared<testing::ScriptedKeyStore>();
    rows->rows.session = c.rowsSession;
    for (const auto& [text, credentialId] : c.rows) {
      const PasskeySlot s = slotOf(text);
      rows->rows.credentials.push_back(testing::rowOf(s.orbadgeId(), s.rpId(), credentialId));
      if (!c.keysGone.contains(credentialId)) keys->present.insert(credentialId);
    }
    if (c.listing) {
      for (const auto& [text, credentialId] : c.listing->passkeys) {
        if (!c.keysGone.contains(credentialId)) keys->present.insert(credentialId);
      }
    }
    testing::SessionScript session;
    session.hold(c.session);
    DevicePasskeyCredentials credentials(rows, keys, session.function(),
                                         std::make_shared<NoDiagnostics>());
    std::optional<PasskeyListing> listing;
    if (c.listing) listing = listingOf(*c.listing);

    testing::ScopedLogCapture capture;
    asio::io_context io;
    const PasskeyRegistrationPlan plan =
        testing::runAsync(io, credentials.registrationPlan(c.listed, listing));

    EXPECT_EQ(texts(plan.toRegister), c.toRegister);
    EXPECT_EQ(texts(plan.held), c.held);
    EXPECT_EQ(texts(plan.prune), c.prune);
    EXPECT_EQ(texts(plan.adopt), c.adopt);
    EXPECT_EQ(plan.listed, c.listed);
    EXPECT_EQ(plan.record, rows->rows);
    EXPECT_EQ(plan.session, c.session);
    EXPECT_EQ(rows->reads, 1);
  }
}

TEST(RegistrationPlanTest, EqualityLeavesOutTheRecordAndTheSession) {
  const PasskeyListing listing = listingOf({{"A x"}, {{"A x", "1"}}});
  const PasskeyRows rows{sessionS, {testing::rowOf("A", "x", "1")}};
  const PasskeyRegistrationPlan plan({"A"}, rows, sessionS, {slotOf("A x")}, listing);

  EXPECT_EQ(plan, PasskeyRegistrationPlan({"A"}, PasskeyRows{sessionT, rows.credentials}, sessionT,
                                          {slotOf("A x")}, listing));
  EXPECT_NE(plan, PasskeyRegistrationPlan({"A"}, rows, sessionS, {}, listing));
  EXPECT_NE(plan, PasskeyRegistrationPlan({"A", "B"}, rows, sessionS, {slotOf("A x")}, listing));
}

TEST(RegistrationPlanTest, ChangesNothingOnlyForTheRowsOfThisSession) {
  const PasskeyListing listing = listingOf({{"A x"}, {{"A x", "1"}}});
  const std::vector<PasskeyRow> written = {testing::rowOf("A", "x", "1")};
  struct Case {
    std::string name;
    std::optional<std::string> rowsSession;
    std::optional<std::string> session;
    bool changesNothing;
  };
  const std::vector<Case> cases = {
      {"this session's rows", sessionS, sessionS, true},
      {"another session's rows", sessionT, sessionS, false},
      {"rows without a session", std::nullopt, sessionS, false},
      {"rows of a session when none is held", sessionS, std::nullopt, false},
      {"no session on either side", std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PasskeyRegistrationPlan plan({"A"}, PasskeyRows{c.rowsSession, written}, c.session, {},
                                       listing);
    EXPECT_TRUE(plan.toRegister.empty() && plan.prune.empty() && plan.adopt.empty());
    EXPECT_EQ(plan.changesNothing(), c.changesNothing);
  }
  EXPECT_FALSE(PasskeyRegistrationPlan({"A"}, PasskeyRows{sessionS, {}}, sessionS, {}, listing)
                   .changesNothing())
      << "the listed passkey is to be adopted";
}

TEST(RegistrationPlanTest, FailuresToReadPassOn) {
  asio::io_context io;
  auto rows = std::make_shared<testing::InMemoryPasskeyRows>();
  auto keys = std::make_shared<testing::ScriptedKeyStore>();
  testing::SessionScript session;
  session.hold(sessionS);
  DevicePasskeyCredentials credentials(rows, keys, session.function(),
                                       std::make_shared<NoDiagnostics>());

  rows->readFailure = std::make_exception_ptr(PasskeyIdentityStoreError::unreadable());
  EXPECT_THROW(testing::runAsync(io, credentials.registrationPlan({"A"}, std::nullopt)),
               PasskeyIdentityStoreError);

  rows->readFailure = nullptr;
  keys->failures.emplace("1", std::make_exception_ptr(std::logic_error("key item unreadable")));
  EXPECT_THROW(testing::runAsync(
                   io, credentials.registrationPlan({"A"}, listingOf({{"A x"}, {{"A x", "1"}}}))),
               std::logic_error)
      << "a listed passkey whose key cannot be checked is not registered over";

  session.failWith(std::make_exception_ptr(std::runtime_error("keychain locked")));
  EXPECT_THROW(testing::runAsync(io, credentials.registrationPlan({"A"}, std::nullopt)),
               std::runtime_error);
}

}  // namespace
}  // namespace kavori
