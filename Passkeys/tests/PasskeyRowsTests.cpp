/*
 * Covers how passkey rows are kept as JSON bytes under one user defaults key, and how they are
 * derived from a person's orbadges. The store tests plant raw text and read it through the store,
 * or write through the store and look at the raw text, so decoder and encoder are each held to
 * fixed JSON and not only to each other. One test repeats the trip through two file-backed stores.
 * The rows' session rule, equality and hash follow, then the projection that turns a person and
 * their passkeys into ordered rows.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Passkeys/AppGroupUserDefaultsPasskeyIdentityStore.hpp"
#include "Passkeys/PasskeyIdentityProjection.hpp"
#include "Passkeys/PasskeyIdentityStoreError.hpp"
#include "platform/FileUserDefaults.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

// Sets every optional field, and its organization name holds a slash, which the stored form
// escapes.
PasskeyRow fullRow() {
  return PasskeyRow{.orbadgeId = "ob-1",
                    .credentialId = "AAEC_w-1",
                    .userHandle = "dXNlcg",
                    .rpId = "login.example.com",
                    .organizationName = "Acme/West (Staging)",
                    .holderName = "Ada Lovelace",
                    .jobTitle = "Engineer",
                    .email = "ada@example.com",
                    .brandColor = "#0A84FF"};
}

// Leaves jobTitle, email and brandColor unset, so its stored form must lack those three keys.
PasskeyRow bareRow(std::string orbadgeId = "ob-2") {
  return PasskeyRow{.orbadgeId = std::move(orbadgeId),
                    .credentialId = "cred-2",
                    .userHandle = "uh-2",
                    .rpId = "example.org",
                    .organizationName = "Org",
                    .holderName = "Ada"};
}

// Has to agree with fullRow() in values and in key order, because the write test compares bytes.
// The middle piece uses the delimiter j since its text contains a closing parenthesis followed by
// a quote, which would end a plain raw string.
constexpr const char* fullRowJSON =
    R"({"orbadgeId":"ob-1","credentialId":"AAEC_w-1","userHandle":"dXNlcg","rpId":"login.example.com",)"
    R"j("organizationName":"Acme\/West (Staging)","holderName":"Ada Lovelace","jobTitle":"Engineer",)j"
    R"("email":"ada@example.com","brandColor":"#0A84FF"})";
constexpr const char* bareRowJSON =
    R"({"orbadgeId":"ob-2","credentialId":"cred-2","userHandle":"uh-2","rpId":"example.org",)"
    R"("organizationName":"Org","holderName":"Ada"})";

class PasskeyRowStoreTest : public ::testing::Test {
 protected:
  PasskeyRows read() { return testing::runAsync(io, store.read()); }
  void replaceAll(PasskeyRows rows) { testing::runAsync(io, store.replaceAll(std::move(rows))); }
  // Goes around the store's encoder, so that older, damaged or foreign forms can be planted.
  void storeText(const std::string& text) {
    defaults->set(AppGroupUserDefaultsPasskeyIdentityStore::key, PlistValue(bytesOf(text)));
  }
  // The raw text under the key, or nothing when the defaults hold no data there, which keeps a
  // missing key apart from empty data.
  std::optional<std::string> storedText() const {
    const auto data = defaults->data(AppGroupUserDefaultsPasskeyIdentityStore::key);
    if (!data) return std::nullopt;
    return textOf(*data);
  }

  // Declared first, so it is in place while the members below are built and until they are gone.
  testing::ScopedLogCapture capture;
  std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
  asio::io_context io;
  WorkerPool workers{2};
  // Declared last because it is built from defaults and workers. Members are destroyed in reverse
  // order, so the store goes before the pool it uses.
  AppGroupUserDefaultsPasskeyIdentityStore store{defaults, workers};
};

TEST_F(PasskeyRowStoreTest, WhatIsReadFromEachStoredForm) {
  struct Case {
    const char* name;
    std::optional<PlistValue> stored;
    PasskeyRows expected;
  };
  const std::string withSession =
      std::string(R"({"session":"thumb","credentials":[)") + fullRowJSON + "," + bareRowJSON + "]}";
  const std::string nulls =
      R"({"credentials":[{"orbadgeId":"ob-2","credentialId":"cred-2","userHandle":"uh-2",)"
      R"("rpId":"example.org","organizationName":"Org","holderName":"Ada","jobTitle":null,)"
      R"("email":null,"brandColor":null,"extra":{"a":1}}],"session":null,"other":true})";
  // A missing key and a value that is not data both read as empty, without an error. The bare list
  // has no place for a session, so its rows come back with none; a null session or optional key
  // reads like an absent one, and unknown keys are skipped.
  const std::vector<Case> cases{
      {"nothing", std::nullopt, PasskeyRows::empty()},
      {"a value that is not data", PlistValue("[]"), PasskeyRows::empty()},
      {"the older bare list",
       PlistValue(bytesOf(std::string("[") + fullRowJSON + "," + bareRowJSON + "]")),
       PasskeyRows{std::nullopt, {fullRow(), bareRow()}}},
      {"an empty bare list", PlistValue(bytesOf("[]")), PasskeyRows::empty()},
      {"the current object", PlistValue(bytesOf(withSession)),
       PasskeyRows{"thumb", {fullRow(), bareRow()}}},
      {"an object with no credentials", PlistValue(bytesOf(R"({"credentials":[]})")),
       PasskeyRows::empty()},
      {"null optional keys, unknown keys", PlistValue(bytesOf(nulls)),
       PasskeyRows{std::nullopt, {bareRow()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's value, so a case with nothing stored really meets a missing key.
    defaults->remove(AppGroupUserDefaultsPasskeyIdentityStore::key);
    if (c.stored) defaults->set(AppGroupUserDefaultsPasskeyIdentityStore::key, *c.stored);
    EXPECT_EQ(read(), c.expected);
  }
  // All these forms count as normal input, even the value that is not data: none of them leaves a
  // log line.
  EXPECT_TRUE(capture.sink().records().empty());
}

TEST_F(PasskeyRowStoreTest, UnreadableDataIsLoggedByFormAndLeftAsItIs) {
  struct Case {
    const char* name;
    std::string stored;
    std::string logged;
  };
  const std::string noHolder =
      R"({"orbadgeId":"ob","credentialId":"c","userHandle":"u","rpId":"r","organizationName":"o"})";
  // The start of each line tells which form was tried: text whose first byte is [ is read as a
  // bare list, all else as the record. With a space in front, a sound list is therefore taken for
  // a record and ends as typeMismatch. insert(1, ...) puts the wrongly typed email right after the
  // opening brace.
  const std::vector<Case> cases{
      {"empty data", "", "record unreadable: DecodingError.dataCorrupted"},
      {"a row without holderName", R"({"credentials":[)" + noHolder + "]}",
       "record unreadable: DecodingError.keyNotFound"},
      {"a bare row without holderName", "[" + noHolder + "]",
       "bare list unreadable: DecodingError.keyNotFound"},
      {"a required text that is null",
       R"([{"orbadgeId":null,"credentialId":"c","userHandle":"u","rpId":"r","organizationName":"o","holderName":"h"}])",
       "bare list unreadable: DecodingError.valueNotFound"},
      {"a bare list that is cut off", "[" + std::string(bareRowJSON),
       "bare list unreadable: DecodingError.dataCorrupted"},
      {"a bare list of numbers", "[1,2]", "bare list unreadable: DecodingError.typeMismatch"},
      {"white space before the list", " [" + std::string(bareRowJSON) + "]",
       "record unreadable: DecodingError.typeMismatch"},
      {"an object without credentials", R"({"session":"s"})",
       "record unreadable: DecodingError.keyNotFound"},
      {"a session that is no text", R"({"session":7,"credentials":[]})",
       "record unreadable: DecodingError.typeMismatch"},
      {"an optional key of another type",
       R"({"credentials":[)" + std::string(bareRowJSON).insert(1, R"("email":1,)") + "]}",
       "record unreadable: DecodingError.typeMismatch"},
      {"invalid UTF-8", "{\"credentials\":[],\"session\":\"\xff\"}",
       "record unreadable: DecodingError.dataCorrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sink gathers records across cases; without this the check for exactly one record would
    // fail from the second case on.
    capture.sink().clear();
    storeText(c.stored);
    try {
      (void)read();
      ADD_FAILURE() << "read";
    } catch (const PasskeyIdentityStoreError& error) {
      // The caller gets the same error for all these forms; only the log tells them apart.
      EXPECT_EQ(error, PasskeyIdentityStoreError::unreadable());
    }
    const auto records = capture.sink().records("passkey-identity-store");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::error);
    // Just the form and the kind of decoding error are logged, with no piece of the stored rows,
    // which hold names and email addresses.
    EXPECT_EQ(records[0].redacted(), c.logged);
    // A failed read must neither erase nor rewrite the bytes, so the data is still there for a
    // later reader.
    EXPECT_EQ(storedText(), c.stored);
  }
}

TEST_F(PasskeyRowStoreTest, WrittenBytesAreExactlyThePlatformEncodersCompactForm) {
  replaceAll(PasskeyRows{"thumb/print", {fullRow(), bareRow()}});
  // Compared as text, so key order, the absence of spaces and the escaped slash all count. The
  // session holds a slash as well, which shows that the escape is not limited to the rows.
  EXPECT_EQ(storedText(), std::string(R"({"session":"thumb\/print","credentials":[)") +
                              fullRowJSON + "," + bareRowJSON + "]}");
  EXPECT_EQ(read(), (PasskeyRows{"thumb/print", {fullRow(), bareRow()}}));

  // Absent optional keys and an absent session are left out, not written null.
  replaceAll(PasskeyRows{std::nullopt, {bareRow()}});
  EXPECT_EQ(storedText(), std::string(R"({"credentials":[)") + bareRowJSON + "]}");
  // A session with no passkeys is still stored.
  replaceAll(PasskeyRows{"s", {}});
  EXPECT_EQ(storedText(), R"({"session":"s","credentials":[]})");
}

TEST_F(PasskeyRowStoreTest, TheEmptyValueRemovesTheKey) {
  replaceAll(PasskeyRows{"s", {bareRow()}});
  replaceAll(PasskeyRows::empty());
  // The empty value has neither a session nor rows. A session with an empty list is something else
  // and stays stored, as the test above shows.
  EXPECT_FALSE(defaults->object(AppGroupUserDefaultsPasskeyIdentityStore::key));
  EXPECT_EQ(read(), PasskeyRows::empty());
  // Removing what is not there is no failure.
  EXPECT_NO_THROW(replaceAll(PasskeyRows::empty()));
}

TEST_F(PasskeyRowStoreTest, RowsThatCannotBeEncodedChangeNothing) {
  replaceAll(PasskeyRows{"s", {bareRow()}});
  const auto before = storedText();
  PasskeyRow broken = bareRow();
  // 0xC3 opens a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xBF after it; the
  // parenthesis is 0x28, so this text is not valid UTF-8 and cannot become JSON.
  broken.email = std::string("\xc3(", 2);
  try {
    // The sound row comes first, so a store that wrote while still encoding would already have
    // changed the data when it met the broken one.
    replaceAll(PasskeyRows{"s", {bareRow(), broken}});
    ADD_FAILURE() << "written";
  } catch (const PasskeyIdentityStoreError& error) {
    EXPECT_EQ(error, PasskeyIdentityStoreError::unwritable());
  }
  EXPECT_EQ(storedText(), before);
  // The session is held to the same rule as the rows: 0xFF does not occur in UTF-8.
  EXPECT_THROW(replaceAll(PasskeyRows{std::string("\xff"), {}}), PasskeyIdentityStoreError);
  EXPECT_EQ(storedText(), before);
}

TEST(PasskeyRowFileStore, BothProgramsShareTheSuiteFile) {
  testing::TempDir temp;
  asio::io_context io;
  WorkerPool workers{2};
  // Each store has a FileUserDefaults object of its own on the same directory and suite name, so
  // what one writes reaches the other through the file and not through a shared object.
  AppGroupUserDefaultsPasskeyIdentityStore app(
      std::make_shared<FileUserDefaults>(temp.path(), "group.org.kavori"), workers);
  AppGroupUserDefaultsPasskeyIdentityStore extension(
      std::make_shared<FileUserDefaults>(temp.path(), "group.org.kavori"), workers);
  const PasskeyRows rows{"thumb", {fullRow(), bareRow()}};
  testing::runAsync(io, app.replaceAll(rows));
  EXPECT_EQ(testing::runAsync(io, extension.read()), rows);
  testing::runAsync(io, app.replaceAll(PasskeyRows::empty()));
  // The extension's store has already read the rows once; it must notice the removal and not
  // answer from that earlier read.
  EXPECT_EQ(testing::runAsync(io, extension.read()), PasskeyRows::empty());
}

TEST(PasskeyRows, CountUnderTheirOwnSessionOrAnyWhenTheyNameNone) {
  // Rows without a session, such as those read from the older bare list, count whichever session
  // is asked about, even an empty one.
  const PasskeyRows older{std::nullopt, {bareRow()}};
  EXPECT_TRUE(older.countsUnder("a"));
  EXPECT_TRUE(older.countsUnder(""));
  const PasskeyRows ofA{"a", {bareRow()}};
  EXPECT_TRUE(ofA.countsUnder("a"));
  EXPECT_FALSE(ofA.countsUnder("b"));
  // Sessions are compared exactly, so a difference in case is a different session.
  EXPECT_FALSE(ofA.countsUnder("A"));
}

TEST(PasskeyRow, EqualityAndHashCoverEveryField) {
  const PasskeyRow base = fullRow();
  // Nine copies for nine fields, each changed in exactly one place, so a field left out of the
  // comparison or the hash shows up under its own index.
  std::vector<PasskeyRow> changed(9, base);
  changed[0].orbadgeId += "x";
  changed[1].credentialId += "x";
  changed[2].userHandle += "x";
  changed[3].rpId += "x";
  changed[4].organizationName += "x";
  changed[5].holderName += "x";
  changed[6].jobTitle.reset();
  // Present but empty, where the base has an address; the two fields around it go from present to
  // absent instead.
  changed[7].email = "";
  changed[8].brandColor.reset();
  const std::hash<PasskeyRow> hash;
  for (std::size_t i = 0; i < changed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(changed[i], base);
    // Hashes may collide in principle. With these fixed values, a difference shows that the
    // changed field takes part in the hash.
    EXPECT_NE(hash(changed[i]), hash(base));
  }
  EXPECT_EQ(hash(fullRow()), hash(base));
}

// ---- projection ----

Orbadge orbadge(std::string id, std::string organization, std::optional<std::string> email,
                std::optional<std::string> color = std::nullopt) {
  // The organization's id and the title are made from its name: "Beta" gives "org-Beta" and "Title
  // of Beta", which the expected rows below rely on.
  return Orbadge(std::move(id),
                 Organization("org-" + organization, organization, std::move(color), std::nullopt,
                              std::nullopt),
                 std::move(email), "Title of " + organization);
}

TEST(PasskeyIdentityProjection, OrganizationNameWithTheEnvironmentLabel) {
  const Orbadge o = orbadge("b", "Acme", std::nullopt);
  EXPECT_EQ(PasskeyIdentityProjection::organizationName(o, std::nullopt), "Acme");
  EXPECT_EQ(PasskeyIdentityProjection::organizationName(o, "Staging"), "Acme (Staging)");
  // Only an absent label drops the parentheses; an empty one still counts as a label.
  EXPECT_EQ(PasskeyIdentityProjection::organizationName(o, ""), "Acme ()");
}

TEST(PasskeyIdentityProjection, RowsInThePersonsOrderThenByRelyingParty) {
  // B stands before A on purpose: the expected order B, B, A follows the person's list and could
  // not come from sorting by id.
  const Person person(
      "p", "Ada", "Lovelace", "Ada Lovelace", std::nullopt,
      {orbadge("B", "Beta", "ada@beta.example", "#123456"), orbadge("A", "Alpha", std::nullopt)},
      {});
  // Four passkeys give three rows, because the person has no orbadge C. Within B, the slot for
  // m.example comes before the one for z.example although it is listed after it.
  const PasskeyListing::Passkeys passkeys{
      {PasskeySlot("A", "a.example"), Passkey("1", "cA", "a.example", "uA")},
      {PasskeySlot("B", "z.example"), Passkey("2", "cBz", "z.example", "uBz")},
      {PasskeySlot("B", "m.example"), Passkey("3", "cBm", "other.example", "uBm")},
      {PasskeySlot("C", "c.example"), Passkey("4", "cC", "c.example", "uC")},
  };
  const auto rows = PasskeyIdentityProjection::rows(person, passkeys, "Dev");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (PasskeyRow{.orbadgeId = "B",
                                 .credentialId = "cBm",
                                 .userHandle = "uBm",
                                 // the passkey's own relying party, not its slot's
                                 .rpId = "other.example",
                                 .organizationName = "Beta (Dev)",
                                 .holderName = "Ada Lovelace",
                                 .jobTitle = "Title of Beta",
                                 .email = "ada@beta.example",
                                 .brandColor = "#123456"}));
  EXPECT_EQ(rows[1].credentialId, "cBz");
  EXPECT_EQ(rows[2], (PasskeyRow{.orbadgeId = "A",
                                 .credentialId = "cA",
                                 .userHandle = "uA",
                                 .rpId = "a.example",
                                 .organizationName = "Alpha (Dev)",
                                 .holderName = "Ada Lovelace",
                                 .jobTitle = "Title of Alpha",
                                 .email = std::nullopt,
                                 .brandColor = std::nullopt}));
  // Orbadges alone make no rows; each row needs a passkey.
  EXPECT_TRUE(PasskeyIdentityProjection::rows(person, {}, std::nullopt).empty());
}

TEST(PasskeyIdentityProjection, AnOrbadgesRowsFollowTheirRelyingPartiesWhateverTheHashOrder) {
  const Person person("p", "Ada", "Lovelace", "Ada Lovelace", std::nullopt,
                      {orbadge("A", "Alpha", std::nullopt)}, {});
  std::vector<std::string> sites;
  PasskeyListing::Passkeys passkeys;
  for (const char* site : {"a.example", "b.example", "c.example", "d.example", "e.example",
                           "f.example", "g.example", "h.example", "i.example", "j.example"}) {
    // The names are added in alphabetical order, so this list is also the expected order of the
    // rows.
    sites.emplace_back(site);
    passkeys.emplace(PasskeySlot("A", site), Passkey(site, site, site, "u"));
  }
  std::vector<std::string> hashOrder;
  for (const auto& [slot, passkey] : passkeys) hashOrder.push_back(slot.rpId());
  // Guards the test itself: if the map happened to iterate alphabetically, the check below would
  // pass even without any sorting in the projection.
  ASSERT_NE(hashOrder, sites) << "the map must hand the slots out in another order";

  std::vector<std::string> rowSites;
  for (const PasskeyRow& row : PasskeyIdentityProjection::rows(person, passkeys, std::nullopt)) {
    rowSites.push_back(row.rpId);
  }
  EXPECT_EQ(rowSites, sites);
}

}  // namespace
}  // namespace kavori
