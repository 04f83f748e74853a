/*
 * Checks the session store against a real keychain database in a temporary folder, in one process
 * and across two. A session goes through the store as a JSON envelope together with a tag made
 * from its key and renewal time, and the tests read, plant or remove that same item underneath the
 * store to see what it left and how it reacts. The renewal tests rest on one rule: a renewal is
 * written only over the session it renews, which the store checks by comparing sessions and then
 * by a replace that depends on the stored tag. The last tests fork a second process, linked to the
 * first by pipes and the database, and the fork has to come before the keychain is opened.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "auth/SessionStore.hpp"
#include "keychain/KeychainSecureStore.hpp"
#include "keychain/SecureStoreError.hpp"
#include "platform/EncodingError.hpp"
#include "platform/SHA256.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/ForwardingSecureStore.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestSecureEnclave.hpp"

namespace kavori {
namespace {

using testing::runAsync;
using testing::TempDir;

constexpr const char* service = "org.kavori.app";
const std::string envelopeKey(SessionStore::envelopeKey);

// 2026-01-01 00:00:00 UTC.
constexpr Date start{788918400.0};

// The one keeper is the key file belonging to the directory, so keychains opened on the same
// directory, even in different processes, work with the same master key.
std::shared_ptr<Keychain> keychainIn(const std::filesystem::path& directory) {
  return std::make_shared<Keychain>(
      directory,
      std::vector<std::shared_ptr<MasterKeyKeeper>>{
          std::make_shared<FileMasterKeyKeeper>(Keychain::keyFilePath(directory))},
      std::make_shared<SystemRandom>());
}

// Fills 32 bytes counting up from the seed, modulo 256: seed 1 gives 1 to 32. Different seeds
// differ in the first byte already, so they give different keys, and the same seed gives an equal
// key in either process.
SessionKey softwareKey(std::uint8_t seed) {
  Bytes bytes(32);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
  return SessionKey(SessionKey::Backing::software(bytes));
}

// The name goes into the access token and the subject but not the refresh token. The expiry is an
// hour after the renewal time, so moving one date moves the other as well.
Session sessionOf(const SessionKey& key, Date renewedAt, std::string name = "a",
                  std::optional<std::string> refreshToken = std::string("refresh")) {
  return Session("access-" + name, std::move(refreshToken), renewedAt.addingTimeInterval(3600),
                 "subject-" + name, key, renewedAt);
}

// Compares dates more strictly than ==, which takes 0.0 and -0.0 for equal.
std::uint64_t bitsOf(Date date) {
  return std::bit_cast<std::uint64_t>(date.timeIntervalSinceReferenceDate);
}

// One process's view of a keychain database in a temporary folder: the
// keychain itself, the store over it and the session store over that.
struct Keychained {
  // Members are initialised in the order they are declared, whatever this list says: the worker
  // pool, the enclave and the keychain have to stay above the stores built from them.
  explicit Keychained(const std::filesystem::path& directory)
      : keychain(keychainIn(directory)),
        secure(std::make_shared<KeychainSecureStore>(service, std::nullopt,
                                                     KeychainItemAPI::over(keychain), workers)),
        store(std::make_shared<SessionStore>(secure, device.enclave)) {}

  template <class T>
  T run(asio::awaitable<T> operation) {
    // Blocks until the operation has finished and lets its exception through, which the tests for
    // thrown errors depend on.
    return runAsync(io, std::move(operation));
  }

  asio::io_context io;
  WorkerPool workers{1};
  testing::TestSecureEnclave device;
  std::shared_ptr<Keychain> keychain;
  std::shared_ptr<KeychainSecureStore> secure;
  std::shared_ptr<SessionStore> store;
};

class SessionStoreTest : public ::testing::Test {
 protected:
  // The order of these members matters: the directory is derived from the temporary folder, and
  // the keychain is opened in that directory. Destruction runs the other way, so the keychain is
  // gone before the folder.
  TempDir temp;
  std::filesystem::path directory = temp.path() / "kavori";
  Keychained here{directory};
  testing::ScopedLogCapture log;

  template <class T>
  T run(asio::awaitable<T> operation) {
    return here.run(std::move(operation));
  }
  SessionLoad load() { return run(here.store->load()); }
  void save(const Session& session) { run(here.store->save(session)); }
  void saveRenewal(const Session& session) { run(here.store->saveRenewal(session)); }

  // Reads the item without decoding it, so a test can see the exact text even when the session
  // store would call it unreadable. No item gives nullopt, which is not the same as an empty text.
  std::optional<std::string> storedText() {
    const auto bytes = run(here.secure->read(envelopeKey));
    if (!bytes) return std::nullopt;
    return textOf(*bytes);
  }
  // Writes past the session store, so that a test can plant damaged envelopes, or pair an envelope
  // with a tag that does not belong to it.
  void storeText(const std::string& text, std::optional<std::string> tag = std::nullopt) {
    const Bytes bytes = bytesOf(text);
    if (tag) {
      run(here.secure->write(bytes, envelopeKey, *tag));
    } else {
      run(here.secure->write(bytes, envelopeKey));
    }
  }
  // Whether the item carries exactly `tag`, asked of the keychain itself.
  bool taggedWith(const std::string& tag) {
    // The tag is looked up as the item's generic attribute. Service, account and tag must all
    // match, so the status is the whole answer and no result is requested; a missing item and a
    // different tag both give false.
    KeychainQuery query;
    query.service = service;
    query.account = envelopeKey;
    query.generic = bytesOf(tag);
    return here.keychain->copyMatching(query, nullptr) == errSecSuccess;
  }

  std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    // Limited to one category, and built from the redacted text, so an expected line looks like
    // "error: session read failed: DecodingError".
    for (const auto& record : log.sink().records("Authentication")) {
      lines.push_back(std::string(logLevelName(record.level)) + ": " + record.redacted());
    }
    return lines;
  }
};

// ---- the envelope ----

TEST_F(SessionStoreTest, TheEnvelopeIsThePlatformCodersJSONAndTheTagNamesKeyAndRenewal) {
  const SessionKey key = softwareKey(1);
  const Session session("eyJ/token", "refresh/1", Date{788918460.0}, "subject", key,
                        Date{788918400.5});
  save(session);
  const std::string keyBase64 = base64Encode(key.backing().bytes);
  // The envelope writes each slash as \/, and base64 may contain slashes, so the expected key text
  // needs the same escaping.
  std::string escaped;
  for (const char c : keyBase64) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  // Dates are written as seconds since 2001, and a whole number gets no fraction: 788918460, but
  // 788918400.5.
  EXPECT_EQ(storedText(),
            "{\"accessToken\":\"eyJ\\/token\",\"refreshToken\":\"refresh\\/1\","
            "\"expiresAt\":788918460,\"subject\":\"subject\","
            "\"sessionKey\":{\"backing\":{\"software\":{\"_0\":\"" +
                escaped + "\"}}},\"renewedAt\":788918400.5}");
  // The tag counts from 1970 where the envelope counts from 2001: 788918400.5 + 978307200 =
  // 1767225600.5.
  const std::string digest = base64Encode(sha256(key.backing().bytes));
  EXPECT_EQ(SessionStore::fenceTag(session), digest + ".1767225600.5");
  EXPECT_TRUE(taggedWith(digest + ".1767225600.5"));

  // Without a refresh token the member is left out.
  save(sessionOf(key, start, "b", std::nullopt));
  EXPECT_EQ(storedText()->find("refreshToken"), std::string::npos);
  EXPECT_EQ(load(), SessionLoad::present(sessionOf(key, start, "b", std::nullopt)));
}

TEST_F(SessionStoreTest, ASavedSessionLoadsEqualWithItsDatesToTheLastBit) {
  // Among these are the doubles one step either side of a whole second, the smallest positive
  // double (4.9e-324), the next double after 1e16, and the distant past: -62135769600 from 1970 is
  // -63114076800 from 2001.
  const std::vector<double> seconds{
      0.0,
      788918400.0,
      788918400.1 + 0.2,
      1.0 / 3.0,
      std::nextafter(788918400.0, 0.0),
      std::nextafter(788918400.0, 1e10),
      -63114076800.0,
      4.9e-324,
      1e16 + 2,
  };
  const SessionKey enclaveKey(SessionKey::Backing::secureEnclave(Bytes(97, 0xA5)));
  for (const double s : seconds) {
    SCOPED_TRACE(s);
    for (const SessionKey& key : {softwareKey(7), enclaveKey}) {
      // The texts hold a quote, a backslash, a line break, a slash and characters beyond ASCII,
      // which have to survive escaping and come back unchanged.
      const Session session("access \"quoted\" \\ ü/✓", "refresh\n", Date{s + 1}, "sub/ject", key,
                            Date{s});
      save(session);
      const SessionLoad loaded = load();
      ASSERT_EQ(loaded.kind(), SessionLoad::Case::present);
      EXPECT_EQ(*loaded.session(), session);
      EXPECT_EQ(bitsOf(loaded.session()->renewedAt()), bitsOf(session.renewedAt()));
      EXPECT_EQ(bitsOf(loaded.session()->accessTokenExpiresAt()),
                bitsOf(session.accessTokenExpiresAt()));
      // The tag recomputed from what was read is the one stored with it.
      EXPECT_TRUE(taggedWith(SessionStore::fenceTag(*loaded.session())));
    }
  }
  // Covers every round above: a save and a load that succeed log nothing.
  EXPECT_TRUE(logLines().empty());
}

static_assert(!std::is_constructible_v<SessionStore, std::shared_ptr<SecureStore>>,
              "a session store is never made without the enclave that rebuilds its keys");

TEST_F(SessionStoreTest, AnEnclaveKeyLoadsUsableAndAStoreWithoutTheEnclaveIsRefused) {
  // Leaving the enclave out does not compile, as asserted above; passing null does, so it is
  // caught when the store is made and not at the first load.
  EXPECT_THROW(SessionStore(here.secure, nullptr), std::invalid_argument);

  // Minted in the same enclave the store was given. The loaded key then has to produce the same
  // thumbprint, which asks more of it than having kept its bytes.
  const SessionKey key = SessionKey::mint(true, here.device.enclave);
  save(sessionOf(key, start));
  const SessionLoad loaded = load();
  ASSERT_EQ(loaded.kind(), SessionLoad::Case::present);
  EXPECT_EQ(loaded.session()->sessionKey().thumbprint(), key.thumbprint());
}

TEST_F(SessionStoreTest, TheTagsNumberIsFixedNotationWithAFractionThatReadsBackExactly) {
  struct Case {
    double since1970;
    const char* text;
  };
  // A whole number still gets ".0", so the text after the key part always contains a point, and
  // 1e16 is written out in full.
  for (const Case c : {Case{100.0, "100.0"}, Case{100.5, "100.5"}, Case{-1.5, "-1.5"},
                       Case{1e16, "10000000000000000.0"}, Case{1767225600.25, "1767225600.25"}}) {
    SCOPED_TRACE(c.text);
    const Session session = sessionOf(softwareKey(1), Date::fromTimeIntervalSince1970(c.since1970));
    const std::string tag = SessionStore::fenceTag(session);
    // 45 is the length of the key part: a 32-byte SHA-256 digest takes 44 base64 characters with
    // padding, plus the dot that separates it from the number.
    ASSERT_EQ(tag.size(), 45 + std::strlen(c.text));
    EXPECT_EQ(tag.substr(45), c.text);
  }
  // The distant past, as an envelope without a renewal time reads.
  EXPECT_TRUE(SessionStore::fenceTag(sessionOf(softwareKey(1), Date::distantPast()))
                  .ends_with(".-62135769600.0"));

  // Whatever the time, the number is the shortest that reads back as the same
  // double, never in exponent form.
  for (const double since2001 : {788918400.123456789, -978307200 + 1e-7, 1e300, -1e-300, 0.0}) {
    SCOPED_TRACE(since2001);
    // These times reach the extremes of fixed notation. 1e300 needs 301 digits before the point,
    // while -978307200 + 1e-7 lies about a ten-millionth of a second from 1970, where a general
    // number format would switch to an exponent.
    const Session session = sessionOf(softwareKey(1), Date{since2001});
    const std::string number = SessionStore::fenceTag(session).substr(45);
    EXPECT_EQ(number.find_first_of("eE"), std::string::npos);
    EXPECT_NE(number.find('.'), std::string::npos);
    double back = 0;
    // The end pointer shows that the number was read to its last character; without that check,
    // trailing text would go unnoticed.
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), back);
    EXPECT_EQ(parsed.ptr, number.data() + number.size());
    EXPECT_EQ(back, session.renewedAt().timeIntervalSince1970());
  }

  // The first part hashes the key's bytes only, whatever the time or the kind
  // of key.
  const Bytes bytes = softwareKey(1).backing().bytes;
  const std::string tag = SessionStore::fenceTag(sessionOf(softwareKey(1), start));
  EXPECT_EQ(tag.substr(0, 45), base64Encode(sha256(bytes)) + ".");
  // The tag alone therefore cannot tell a software key from an enclave key with the same bytes.
  // That distinction comes from comparing the sessions, as the renewal case with the same bytes in
  // the enclave shows.
  EXPECT_EQ(SessionStore::fenceTag(
                sessionOf(SessionKey(SessionKey::Backing::secureEnclave(bytes)), Date{12.0}))
                .substr(0, 45),
            tag.substr(0, 45));
}

TEST_F(SessionStoreTest, AnEncodingFailureIsThrownAndNothingIsWritten) {
  const Session stored = sessionOf(softwareKey(1), start);
  save(stored);
  const auto before = storedText();
  const Date later = start.addingTimeInterval(1);
  // Infinity has no JSON number, a lone \xC3 is an unfinished UTF-8 sequence, and \xFF never
  // occurs in UTF-8. All three keep the stored key and are a second later, so saveRenewal cannot
  // turn them away as no renewal before it has to encode them.
  const std::vector<Session> renewals{
      Session("access", "refresh", Date{std::numeric_limits<double>::infinity()}, "s",
              softwareKey(1), later),
      Session("access \xC3", "refresh", later, "s", softwareKey(1), later),
      Session("access", "refresh", later, "s\xFF", softwareKey(1), later),
  };
  for (const Session& session : renewals) {
    EXPECT_THROW(save(session), EncodingError);
    EXPECT_THROW(saveRenewal(session), EncodingError);
  }
  // Tried with save alone: NaN compares as later than nothing, so such a session is never a
  // renewal.
  EXPECT_THROW(save(Session("access", "refresh", later, "s", softwareKey(1), Date{std::nan("")})),
               EncodingError);
  EXPECT_EQ(storedText(), before);
  EXPECT_TRUE(taggedWith(SessionStore::fenceTag(stored)));
}

// ---- reading ----

TEST_F(SessionStoreTest, WhatIsStoredLoadsAsPresentAbsentOrUnreadable) {
  const SessionKey key = softwareKey(3);
  const std::string keyJSON =
      "{\"backing\":{\"software\":{\"_0\":\"" + base64Encode(key.backing().bytes) + "\"}}}";
  const auto withKey = [&](const std::string& members) {
    return "{" + members + ",\"sessionKey\":" + keyJSON + "}";
  };
  const std::string base = "\"accessToken\":\"at\",\"expiresAt\":100,\"subject\":\"sub\"";
  const Session full("at", "rt", Date{100}, "sub", key, Date{50.5});
  // A missing renewal time reads as the distant past, which makes any session with the same key
  // and an ordinary date a renewal of it.
  const Session bare("at", std::nullopt, Date{100}, "sub", key, Date::distantPast());

  struct Case {
    const char* name;
    std::optional<std::string> text;
    SessionLoad expected;
    std::optional<std::string> logLine;
  };
  // A missing key and a damaged envelope are kept apart: the first loads as absent with a
  // default-level line, the second as unreadable with an error that names the kind of failure.
  const std::string noKey = "default: stored session carries no Session Key — treating as absent";
  const std::string decoding = "error: session read failed: DecodingError";
  // Unknown members are skipped, yet ten thousand nested arrays in one make the envelope
  // unreadable. 1e400 and a 1 with 400 zeros both exceed the largest double, about 1.8e308, and
  // fail instead of turning into infinity. The case with a null subject names that member twice,
  // first as text and then as null.
  const std::vector<Case> cases{
      {"nothing stored", std::nullopt, SessionLoad::absent(), std::nullopt},
      {"every member", withKey(base + ",\"refreshToken\":\"rt\",\"renewedAt\":50.5"),
       SessionLoad::present(full), std::nullopt},
      {"only what is required", withKey(base), SessionLoad::present(bare), std::nullopt},
      {"nulls for the optional members",
       withKey(base + ",\"refreshToken\":null,\"renewedAt\":null"), SessionLoad::present(bare),
       std::nullopt},
      {"other members", withKey(base + ",\"future\":[1,{}]"), SessionLoad::present(bare),
       std::nullopt},
      {"no session key", "{" + base + ",\"refreshToken\":\"rt\"}", SessionLoad::absent(), noKey},
      {"a null session key", "{" + base + ",\"sessionKey\":null}", SessionLoad::absent(), noKey},
      {"not JSON", std::string("\x01not json"), SessionLoad::unreadable(), decoding},
      {"empty", std::string(), SessionLoad::unreadable(), decoding},
      {"an array", std::string("[]"), SessionLoad::unreadable(), decoding},
      {"no subject", withKey("\"accessToken\":\"at\",\"expiresAt\":100"), SessionLoad::unreadable(),
       decoding},
      {"a null subject", withKey(base + ",\"subject\":null"), SessionLoad::unreadable(), decoding},
      {"a date as text",
       withKey("\"accessToken\":\"at\",\"expiresAt\":\"100\",\"subject\":\"sub\""),
       SessionLoad::unreadable(), decoding},
      {"a refresh token that is no text", withKey(base + ",\"refreshToken\":7"),
       SessionLoad::unreadable(), decoding},
      {"a renewal time that is no number", withKey(base + ",\"renewedAt\":true"),
       SessionLoad::unreadable(), decoding},
      {"an expiry beyond a double",
       withKey("\"accessToken\":\"at\",\"expiresAt\":1e400,\"subject\":\"sub\""),
       SessionLoad::unreadable(), decoding},
      {"a renewal time of 400 digits", withKey(base + ",\"renewedAt\":-1" + std::string(400, '0')),
       SessionLoad::unreadable(), decoding},
      {"a key with both backings",
       "{" + base +
           ",\"sessionKey\":{\"backing\":{\"software\":{\"_0\":\"AA==\"},"
           "\"secureEnclave\":{\"_0\":\"AA==\"}}}}",
       SessionLoad::unreadable(), decoding},
      {"a key without bytes", "{" + base + ",\"sessionKey\":{\"backing\":{\"software\":{}}}}",
       SessionLoad::unreadable(), decoding},
      {"ten thousand nested arrays in a member",
       "{" + base + ",\"extra\":" + std::string(10000, '[') + std::string(10000, ']') + "}",
       SessionLoad::unreadable(), decoding},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without an item. A case with no text leaves it that way and loads as
    // absent, whereas the empty text stores an item of zero bytes, which is unreadable. The log is
    // cleared last, so the lines checked come from the load alone.
    run(here.secure->remove(envelopeKey));
    if (c.text) storeText(*c.text);
    log.sink().clear();
    EXPECT_EQ(load(), c.expected);
    EXPECT_EQ(logLines(),
              c.logLine ? std::vector<std::string>{*c.logLine} : std::vector<std::string>{});
    // A damaged item stays as it was until it is overwritten or cleared.
    EXPECT_EQ(storedText(), c.text);
  }
}

TEST_F(SessionStoreTest, AKeychainThatCannotBeReadLoadsAsUnreadable) {
  save(sessionOf(softwareKey(1), start));
  // Another master key: the stored value no longer decrypts.
  std::filesystem::remove(Keychain::keyFilePath(directory));
  const Bytes otherKey(32, 0x42);
  {
    // Puts a different 32-byte key where the keychain looks for its own, readable and writable by
    // the owner alone whatever the umask.
    std::FILE* file = std::fopen(Keychain::keyFilePath(directory).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(otherKey.data(), 1, otherKey.size(), file);
    std::fclose(file);
    std::filesystem::permissions(
        Keychain::keyFilePath(directory),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  // Opened after the swap, so it works with the new key; the fixture's own keychain was already in
  // use with the old one.
  Keychained other(directory);
  log.sink().clear();
  EXPECT_EQ(other.run(other.store->load()), SessionLoad::unreadable());
  // To the caller this is the same result as a damaged envelope; the logged error type is what
  // tells a keychain failure from a decoding failure.
  EXPECT_EQ(logLines(), std::vector<std::string>{"error: session read failed: SecureStoreError"});
  // A renewal over it writes nothing and does not throw.
  EXPECT_NO_THROW(
      other.run(other.store->saveRenewal(sessionOf(softwareKey(1), start.addingTimeInterval(1)))));
}

TEST_F(SessionStoreTest, ClearingRemovesTheItemAndClearingNothingSucceeds) {
  save(sessionOf(softwareKey(1), start));
  run(here.store->clear());
  EXPECT_EQ(storedText(), std::nullopt);
  EXPECT_EQ(load(), SessionLoad::absent());
  // Clearing twice is no error, so a caller need not check first whether a session is stored.
  EXPECT_NO_THROW(run(here.store->clear()));
}

// ---- renewals ----

TEST_F(SessionStoreTest, ARenewalIsWrittenOnlyOverTheSessionItRenews) {
  const SessionKey key = softwareKey(1);
  const Session stored = sessionOf(key, start, "stored");
  struct Case {
    const char* name;
    Session renewal;
    bool written;
  };
  // Later means strictly later, however little: the next double after 788918400 is 2^-23 seconds
  // on, about 0.00000012, and that is enough. An equal time is refused, so saving the same session
  // again as a renewal changes nothing.
  const std::vector<Case> cases{
      {"a second later", sessionOf(key, start.addingTimeInterval(1), "renewed"), true},
      {"the smallest step later",
       sessionOf(key, Date{std::nextafter(start.timeIntervalSinceReferenceDate, 1e10)}, "renewed"),
       true},
      {"at the same time", sessionOf(key, start, "renewed"), false},
      {"earlier", sessionOf(key, start.addingTimeInterval(-1), "renewed"), false},
      {"another key", sessionOf(softwareKey(2), start.addingTimeInterval(1), "renewed"), false},
      {"the same bytes in the enclave",
       sessionOf(SessionKey(SessionKey::Backing::secureEnclave(key.backing().bytes)),
                 start.addingTimeInterval(1), "renewed"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the stored session and its tag back each round, since an accepted renewal has replaced
    // both.
    save(stored);
    log.sink().clear();
    saveRenewal(c.renewal);
    // The envelope and the tag must move together or not at all. A new envelope under the old tag
    // would make the next renewal fail its comparison.
    EXPECT_EQ(load(), SessionLoad::present(c.written ? c.renewal : stored));
    EXPECT_TRUE(taggedWith(SessionStore::fenceTag(c.written ? c.renewal : stored)));
    EXPECT_TRUE(logLines().empty());
  }
}

TEST_F(SessionStoreTest, ARenewalWritesNothingWhenNoSessionCanBeRead) {
  const Session renewal = sessionOf(softwareKey(1), start.addingTimeInterval(1));
  // Nothing stored: no item is made.
  saveRenewal(renewal);
  EXPECT_EQ(storedText(), std::nullopt);

  // A malformed value never changes what is stored, nor its tag.
  for (const std::string& malformed : {std::string("{\"accessToken\":"), std::string("{}")}) {
    // Planted with a tag of its own, so that a write which changed only the tag would show as
    // well.
    storeText(malformed, "some-tag");
    saveRenewal(renewal);
    EXPECT_EQ(storedText(), malformed);
    EXPECT_TRUE(taggedWith("some-tag"));
  }
  // Nor does an envelope without a session key.
  const std::string keyless = "{\"accessToken\":\"at\",\"expiresAt\":100,\"subject\":\"sub\"}";
  // This envelope loads as absent, not as unreadable, but there is still no key to compare, so the
  // renewal holds back here too.
  storeText(keyless, "some-tag");
  saveRenewal(renewal);
  EXPECT_EQ(storedText(), keyless);
}

TEST_F(SessionStoreTest, ARenewalIsRefusedWhenTheItemsTagIsNotTheStoredSessions) {
  // The envelope reads as the session, but the item was tagged for another
  // one since: the replace is refused, silently.
  const SessionKey key = softwareKey(1);
  const Session stored = sessionOf(key, start);
  save(stored);
  const std::string envelope = *storedText();
  // Same envelope, but the tag of a session with key 9. The read and the renewal check both pass,
  // since the key is equal and the time five seconds later, so the refusal can come only from the
  // comparison of tags in the replace.
  storeText(envelope, SessionStore::fenceTag(sessionOf(softwareKey(9), start)));
  log.sink().clear();
  saveRenewal(sessionOf(key, start.addingTimeInterval(5), "renewed"));
  EXPECT_EQ(storedText(), envelope);
  EXPECT_TRUE(logLines().empty());
}

TEST_F(SessionStoreTest, ARenewalOverAnEnvelopeWithoutARenewalTimeIsWrittenWhateverItsTag) {
  const SessionKey key = softwareKey(1);
  const std::string legacy =
      "{\"accessToken\":\"at\",\"refreshToken\":\"rt\",\"expiresAt\":100,"
      "\"subject\":\"sub\",\"sessionKey\":{\"backing\":{\"software\":{\"_0\":\"" +
      base64Encode(key.backing().bytes) + "\"}}}}";
  // An envelope without a renewal time is replaced whether the item has no tag or one that matches
  // nothing. The renewal then leaves a proper tag, so from there on the comparison applies.
  for (const std::optional<std::string>& tag :
       {std::optional<std::string>(), std::optional<std::string>("old")}) {
    storeText(legacy, tag);
    const SessionLoad loaded = load();
    ASSERT_EQ(loaded.kind(), SessionLoad::Case::present);
    EXPECT_EQ(loaded.session()->renewedAt(), Date::distantPast());
    const Session renewal = sessionOf(key, start, "renewed");
    saveRenewal(renewal);
    EXPECT_EQ(load(), SessionLoad::present(renewal));
    EXPECT_TRUE(taggedWith(SessionStore::fenceTag(renewal)));
    // Removes the item along with the tag it just got, so the next round starts with the tag it
    // plants itself.
    run(here.secure->remove(envelopeKey));
  }
}

// ---- two processes ----

// A store that stops just before its compare-and-replace until the other
// process has had its turn: the window between the renewal's read and its
// write, held open on purpose.
class PausingSecureStore final : public testing::ForwardingSecureStore {
 public:
  // Borrows the two descriptors and does not close them; the pipes they belong to must outlive
  // this store.
  PausingSecureStore(std::shared_ptr<SecureStore> inner, int signal, int resume)
      : ForwardingSecureStore(std::move(inner)), signal_(signal), resume_(resume) {}

  // Empty until a replace has returned, which keeps "never tried" apart from "tried and refused"
  // (false).
  std::optional<bool> replaced;

  asio::awaitable<bool> replace(ByteView value, std::string_view key,
                                std::optional<std::string_view> ifTagged,
                                std::string_view newTag) override {
    const char byte = 'r';
    // Sends 'r' and then blocks the whole thread, not just the coroutine, until a byte comes back.
    // The value of that byte is not looked at; any count other than one throws, and the child
    // reports that as a failed renewal.
    if (::write(signal_, &byte, 1) != 1) throw std::runtime_error("signal");
    char answer = 0;
    if (::read(resume_, &answer, 1) != 1) throw std::runtime_error("resume");
    replaced = co_await inner().replace(value, key, ifTagged, newTag);
    co_return *replaced;
  }

 private:
  int signal_;
  int resume_;
};

// Owns both ends. After a fork each process has its own copies, so closing them in one leaves the
// other's open.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    ::close(read);
    ::close(write);
  }
};

// Blocks until a byte arrives. End of file and errors give 0, which none of the signals 'g', 'r'
// and 'c' can be confused with.
char awaitByte(int fd) {
  char byte = 0;
  return ::read(fd, &byte, 1) == 1 ? byte : 0;
}
// ASSERT_EQ returns from the enclosing function, so it needs one returning void; a failed write is
// recorded here, but the calling test goes on.
void sendByte(int fd, char byte) {
  ASSERT_EQ(::write(fd, &byte, 1), 1);
}

// Exit codes of the renewing process.
constexpr int replaceRefused = 10;
constexpr int replaceDone = 11;
// Covers an exception, a missing go signal and a renewal that never reached its replace. All three
// codes differ from 0, which the second test uses for success.
constexpr int renewalFailed = 12;

// Run in the forked process, which shares nothing with its parent but the
// keychain database on disk.
int renewInChild(const std::filesystem::path& directory, const Session& renewal, int go, int signal,
                 int resume) {
  // Waits before opening the keychain, because the parent has to save the old session first;
  // otherwise there would be nothing to renew.
  if (awaitByte(go) != 'g') return renewalFailed;
  try {
    Keychained there(directory);
    // Wraps the real store, so everything but the replace passes straight through and the pause
    // falls after the old session has been read.
    auto pausing = std::make_shared<PausingSecureStore>(there.secure, signal, resume);
    SessionStore store(pausing, there.device.enclave);
    there.run(store.saveRenewal(renewal));
    if (!pausing->replaced) return renewalFailed;
    return *pausing->replaced ? replaceDone : replaceRefused;
  } catch (...) {
    // Nothing may escape from here: an exception would carry the child back into the test runner,
    // where it would go on as a second copy of the parent.
    return renewalFailed;
  }
}

TEST(SessionStoreAcrossProcessesTest, ARenewalInAnotherProcessNeverOverwritesANewerSession) {
  for (const bool appSavesMeanwhile : {true, false}) {
    SCOPED_TRACE(appSavesMeanwhile ? "the app saves a new session meanwhile" : "nobody interferes");
    TempDir temp;
    const auto directory = temp.path() / "kavori";
    const Session old = sessionOf(softwareKey(1), start, "old");
    // A week (604800 seconds) later than the old session, whereas the newer one is only ten
    // seconds later. The renewal thus has the latest time of the three and must still lose,
    // because the newer session has another key and so another tag.
    const Session renewal = sessionOf(softwareKey(1), start.addingTimeInterval(604800), "renewal");
    const Session newer = sessionOf(softwareKey(2), start.addingTimeInterval(10), "newer");
    Pipe go, signal, resume;

    // Fork before this process has any threads or database connections.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips destructors and exit handlers. With an ordinary return or exit the child could
    // delete the temporary folder the parent is still using, or report test results of its own.
    if (child == 0) _exit(renewInChild(directory, renewal, go.read, signal.write, resume.read));

    Keychained app(directory);
    app.run(app.store->save(old));
    sendByte(go.write, 'g');
    // The other process has read the old session and is about to replace it.
    ASSERT_EQ(awaitByte(signal.read), 'r');
    // The child is now stopped between its read and its replace. Saving here changes the tag it is
    // about to compare with, so its replace returns false; without this save the tag still matches
    // and the renewal goes in.
    if (appSavesMeanwhile) app.run(app.store->save(newer));
    sendByte(resume.write, 'c');

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), appSavesMeanwhile ? replaceRefused : replaceDone);
    EXPECT_EQ(app.run(app.store->load()),
              SessionLoad::present(appSavesMeanwhile ? newer : renewal));
  }
}

TEST(SessionStoreAcrossProcessesTest, ASessionTheAppSavedIsNeverReplacedByARenewalOfAnOlderOne) {
  // The other process renews whatever it reads, over and over, while this
  // one keeps saving sessions with new keys: after every save, the stored
  // session has the key just saved (renewed, perhaps, but never older).
  TempDir temp;
  const auto directory = temp.path() / "kavori";
  Pipe go;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (awaitByte(go.read) != 'g') _exit(renewalFailed);
    int code = 0;
    try {
      Keychained there(directory);
      for (int i = 0; i < 300; ++i) {
        const SessionLoad load = there.run(there.store->load());
        // Skipped rounds still count towards the 300, so the loop ends whatever it reads.
        if (load.kind() != SessionLoad::Case::present) continue;
        const Session& stored = *load.session();
        // Keeps the key and adds one second, which makes it a renewal of what was just read. If
        // the app has saved in between, the stored key is a different one and the renewal must
        // write nothing.
        there.run(there.store->saveRenewal(Session(
            "renewed", stored.refreshToken(), stored.accessTokenExpiresAt(), stored.subject(),
            stored.sessionKey(), stored.renewedAt().addingTimeInterval(1))));
      }
    } catch (...) {
      code = renewalFailed;
    }
    _exit(code);
  }

  Keychained app(directory);
  app.run(app.store->save(sessionOf(softwareKey(0), start)));
  sendByte(go.write, 'g');
  // Key 0 is already stored, so each of the 40 saves brings a key not used before, and a leftover
  // from an earlier round cannot pass for the current one.
  for (std::uint8_t i = 1; i <= 40; ++i) {
    const SessionKey key = softwareKey(i);
    app.run(app.store->save(sessionOf(key, start.addingTimeInterval(i), "app")));
    const SessionLoad load = app.run(app.store->load());
    ASSERT_EQ(load.kind(), SessionLoad::Case::present);
    // Compares the key and not the whole session, since the child may have renewed it between the
    // save and the load, changing its access token and time.
    ASSERT_EQ(load.session()->sessionKey(), key) << "after save " << int(i);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child has exited by now, so nothing else writes: key 40 must have stayed, however many
  // renewals ran over it.
  const SessionLoad last = app.run(app.store->load());
  ASSERT_EQ(last.kind(), SessionLoad::Case::present);
  EXPECT_EQ(last.session()->sessionKey(), softwareKey(40));
}

}  // namespace
}  // namespace kavori
