/*
 * Checks how DevicePasskeyCredentials picks stored rows for a request, and that it hands out a
 * signature only while the session stays the one the rows belong to. MatchingTest uses scripted
 * keys and signs nothing; SigningTest uses the keychain-backed store, so its signatures can be
 * verified and its prompts counted. In both, the rows, the keys and the session script are shared
 * state: a test arranges them first, makes the call, then inspects the result, the doubles'
 * records and the captured log.
 */
#include <gtest/gtest.h>

#include "AppFoundation/FailureCase.hpp"
#include "CredentialsFixture.hpp"
#include "Passkeys/NoMatchingPasskeyCredential.hpp"
#include "Passkeys/PasskeyIdentityStoreError.hpp"
#include "keychain/SecureStoreError.hpp"
#include "platform/LocalAuthentication.hpp"

namespace kavori {
namespace {

using testing::credentialOf;
using testing::rowOf;
using testing::sessionS;
using testing::sessionT;

std::vector<std::string> orbadgesOf(const std::vector<PasskeyRow>& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.orbadgeId);
  return ids;
}

// The level is checked here, so a test that compares messages also requires each line to be an
// error. EXPECT is used because ASSERT cannot return from a function with a value.
std::vector<std::string> messages(const testing::CaptureLogSink& sink) {
  std::vector<std::string> out;
  for (const auto& record : sink.records("device-passkey-credentials")) {
    EXPECT_EQ(record.level, LogLevel::error);
    out.push_back(record.redacted());
  }
  return out;
}

// ---- matching and listing ----

class MatchingTest : public ::testing::Test {
 public:
  MatchingTest() {
    // Three rows belong to a.example and one to b.example. The id of ob4 does not decode, yet its
    // key is present, so ob4 can answer a request that allows any credential but not one that
    // lists allowed ids.
    rows->rows = PasskeyRows{
        sessionS,
        {rowOf("ob1", "a.example", credentialOf(1)), rowOf("ob2", "a.example", credentialOf(2)),
         rowOf("ob3", "b.example", credentialOf(3)), rowOf("ob4", "a.example", "not base64url!")}};
    keys->present = {credentialOf(1), credentialOf(2), credentialOf(3), "not base64url!"};
    session.hold(sessionS);
  }

  DevicePasskeyCredentials credentials() {
    return DevicePasskeyCredentials::onAMac(rows, keys, std::make_shared<NoDiagnostics>(),
                                            session.function());
  }
  // The credentials stay in a local until runAsync has returned, so the coroutine does not outlive
  // the object it runs on.
  std::vector<PasskeyRow> matching(std::string rpId, std::vector<Bytes> allowed) {
    auto c = credentials();
    return testing::runAsync(io, c.matching(rpId, allowed));
  }
  // Gives the reason for the refusal. An unexpected match adds a failure and returns nothing,
  // which equals no expected reason; an error of another type passes through and fails the test.
  std::optional<NoMatchingPasskeyCredential> noMatch(std::string rpId, std::vector<Bytes> allowed) {
    try {
      (void)matching(std::move(rpId), std::move(allowed));
    } catch (const NoMatchingPasskeyCredential& error) {
      return error;
    }
    ADD_FAILURE() << "matched";
    return std::nullopt;
  }

  testing::ScopedLogCapture capture;
  std::shared_ptr<testing::InMemoryPasskeyRows> rows =
      std::make_shared<testing::InMemoryPasskeyRows>();
  std::shared_ptr<testing::ScriptedKeyStore> keys = std::make_shared<testing::ScriptedKeyStore>();
  testing::SessionScript session;
  asio::io_context io;
};

TEST_F(MatchingTest, RowsThatAnswerARequest) {
  struct Case {
    const char* name;
    std::string rpId;
    std::vector<Bytes> allowed;
    std::vector<std::string> orbadges;
  };
  // An empty allowed list means no restriction. With 2, 9 and 1 allowed, 9 has no row and is
  // passed over, and the result is ob1, ob2 because the rows set the order, not the list.
  const std::vector<Case> cases{
      {"any credential of the relying party", "a.example", {}, {"ob1", "ob2", "ob4"}},
      {"one allowed", "a.example", {Bytes(32, 2)}, {"ob2"}},
      {"allowed in another order keeps the stored order",
       "a.example",
       {Bytes(32, 2), Bytes(32, 9), Bytes(32, 1)},
       {"ob1", "ob2"}},
      {"another relying party", "b.example", {}, {"ob3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(orbadgesOf(matching(c.rpId, c.allowed)), c.orbadges);
  }
  EXPECT_TRUE(messages(capture.sink()).empty());
}

TEST_F(MatchingTest, WhyNoRowAnswers) {
  struct Case {
    const char* name;
    std::function<void(MatchingTest&)> arrange;
    std::string rpId;
    std::vector<Bytes> allowed;
    NoMatchingPasskeyCredential expected;
  };
  // The counts in noneAllowed cover only the rows of the relying party: a.example has ob1, ob2 and
  // ob4, so three allowed ids give (3, 3), and ob3 is left out. Allowing the very bytes of ob4's
  // id text does not match it either. Once the last row is popped, the same request size gives (3,
  // 2).
  const std::vector<Case> cases{
      {"no session",
       [](MatchingTest& t) { t.session.hold(std::nullopt); },
       "a.example",
       {},
       NoMatchingPasskeyCredential::noneForRelyingParty()},
      {"rows of another session",
       [](MatchingTest& t) { t.session.hold(sessionT); },
       "a.example",
       {},
       NoMatchingPasskeyCredential::noneForRelyingParty()},
      {"the relying party in other letter case",
       [](MatchingTest&) {},
       "A.example",
       {},
       NoMatchingPasskeyCredential::noneForRelyingParty()},
      {"none allowed",
       [](MatchingTest&) {},
       "a.example",
       {Bytes(32, 7), Bytes(32, 8), bytesOf("not base64url!")},
       NoMatchingPasskeyCredential::noneAllowed(3, 3)},
      {"keys gone",
       [](MatchingTest& t) { t.keys->present.clear(); },
       "a.example",
       {},
       NoMatchingPasskeyCredential::noneSignable()},
      // The counts in their order: allowed, then recorded. Last: it takes a
      // row away.
      {"none of three allowed among two rows",
       [](MatchingTest& t) { t.rows->rows.credentials.pop_back(); },
       "a.example",
       {Bytes(32, 7), Bytes(32, 8), Bytes(32, 9)},
       NoMatchingPasskeyCredential::noneAllowed(3, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MatchingTest& self = *this;
    // The cases share one fixture, so the session and keys are put back before each one is
    // arranged. The rows are not.
    session.hold(sessionS);
    keys->present = {credentialOf(1), credentialOf(2), credentialOf(3), "not base64url!"};
    c.arrange(self);
    EXPECT_EQ(noMatch(c.rpId, c.allowed), c.expected);
  }
  // Without a session the rows are not read.
  rows->reads = 0;
  session.hold(std::nullopt);
  (void)noMatch("a.example", {});
  EXPECT_EQ(rows->reads, 0);
}

TEST_F(MatchingTest, RowsOfTheOlderFormCountUnderAnySession) {
  // Rows that carry no session at all are accepted whichever session is held. Rows marked with
  // session S would be refused here, since T is held.
  rows->rows.session.reset();
  session.hold(sessionT);
  EXPECT_EQ(orbadgesOf(matching("b.example", {})), std::vector<std::string>{"ob3"});
}

TEST_F(MatchingTest, RowsWithoutAKeyOrWithAnUnreadableOneAreDroppedAndLogged) {
  // One bad key costs only its own row: ob1 has no key, the question about ob2 fails, and ob4
  // still answers. The log tells the two apart.
  keys->present.erase(credentialOf(1));
  keys->failures[credentialOf(2)] =
      std::make_exception_ptr(SecureStoreError::underlying(errSecInvalidKeychain));
  EXPECT_EQ(orbadgesOf(matching("a.example", {})), std::vector<std::string>{"ob4"});
  EXPECT_EQ(messages(capture.sink()),
            (std::vector<std::string>{"no key for OB ob1; credential cannot sign",
                                      "key unreadable for OB ob2: SecureStoreError"}));

  // Emptied so that the next comparison sees only the lines of the second request.
  capture.sink().clear();
  keys->present.clear();
  keys->failures.clear();
  // The rows were found but none has a key, so the reason is noneSignable and not
  // noneForRelyingParty. Each dropped row logs its own line, in stored order.
  EXPECT_EQ(noMatch("a.example", {}), NoMatchingPasskeyCredential::noneSignable());
  EXPECT_EQ(messages(capture.sink()),
            (std::vector<std::string>{"no key for OB ob1; credential cannot sign",
                                      "no key for OB ob2; credential cannot sign",
                                      "no key for OB ob4; credential cannot sign"}));
}

TEST_F(MatchingTest, FailuresThatPassOn) {
  // A key question torn down with its task.
  keys->failures[credentialOf(1)] = std::make_exception_ptr(CancellationError());
  // A SecureStoreError from the same question would only drop the row; a cancellation ends the
  // whole request.
  EXPECT_THROW((void)matching("a.example", {}), CancellationError);
  keys->failures.clear();
  // The row store and the session.
  rows->readFailure = std::make_exception_ptr(PasskeyIdentityStoreError::unreadable());
  EXPECT_THROW((void)matching("a.example", {}), PasskeyIdentityStoreError);
  // Cleared so that the failure expected next can come only from the session.
  rows->readFailure = nullptr;
  session.failWith(std::make_exception_ptr(SecureStoreError::underlying(errSecInvalidKeychain)));
  EXPECT_THROW((void)matching("a.example", {}), SecureStoreError);
  // Failures handed to the caller are not logged as well.
  EXPECT_TRUE(messages(capture.sink()).empty());
}

TEST_F(MatchingTest, ACancelledTaskStopsBeforeTheKeysAreAsked) {
  auto c = credentials();
  auto body = [&c]() -> asio::awaitable<std::vector<PasskeyRow>> {
    // Kept in the coroutine's own frame so that it lasts across the co_await. The credentials are
    // captured by reference and must outlive the task.
    const std::vector<Bytes> anyAllowed;
    co_return co_await c.matching("a.example", anyAllowed);
  };
  const auto task = Task<std::vector<PasskeyRow>>::spawn(io.get_executor(), std::move(body));
  // Cancelled before runAsync is given the task, so the request is already pending when the value
  // is awaited.
  task.cancel();
  EXPECT_THROW((void)testing::runAsync(io, task.value()), CancellationError);
  EXPECT_TRUE(keys->asked.empty());
}

TEST_F(MatchingTest, ListedCredentials) {
  // A second row for ob1 at the same relying party. The first in stored order is the one listed,
  // so credentialOf(1) is expected below and not credentialOf(5).
  rows->rows.credentials.push_back(rowOf("ob1", "a.example", credentialOf(5)));
  auto c = credentials();
  auto listed = [&](std::optional<std::string> record, std::string rpId) {
    return testing::runAsync(io, c.listed(record, rpId));
  };
  EXPECT_EQ(listed(std::nullopt, "a.example"), std::nullopt);
  const auto first = listed("ob1", "a.example");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind(), ListedCredential::Case::professional);
  EXPECT_EQ(first->row().credentialId, credentialOf(1));
  EXPECT_EQ(first->signing(), (SigningCredential{credentialOf(1), "a.example",
                                                 base64URLEncode(bytesOf("user-handle"))}));
  // The record must exist and belong to the relying party asked for: ob3 is stored under
  // b.example, and ob9 is not stored at all. Under session T even ob1 is hidden.
  EXPECT_EQ(listed("ob3", "a.example"), std::nullopt);
  EXPECT_EQ(listed("ob9", "a.example"), std::nullopt);
  session.hold(sessionT);
  EXPECT_EQ(listed("ob1", "a.example"), std::nullopt);
  // No key is looked up.
  EXPECT_TRUE(keys->asked.empty());
}

TEST_F(MatchingTest, SignableKeepsTheGivenOrderAndAsksNothingForNoRows) {
  auto c = credentials();
  keys->present.erase(credentialOf(2));
  // The reverse of the stored order, and of two relying parties. Both ob3 and ob1 come back, so
  // signable filters by key and not by relying party.
  const std::vector<PasskeyRow> given{rowOf("ob3", "b.example", credentialOf(3)),
                                      rowOf("ob2", "a.example", credentialOf(2)),
                                      rowOf("ob1", "a.example", credentialOf(1))};
  EXPECT_EQ(orbadgesOf(testing::runAsync(io, c.signable(given))),
            (std::vector<std::string>{"ob3", "ob1"}));
  // The call above recorded its questions; without this the check for none would fail.
  keys->asked.clear();
  EXPECT_TRUE(testing::runAsync(io, c.signable({})).empty());
  EXPECT_TRUE(keys->asked.empty());
}

// ---- signing under the session fence ----

class SigningTest : public testing::FencedCredentialsFixture {
 public:
  SigningTest() {
    // Both rows belong to session S, but the base fixture made a key only for credentialOf(1), so
    // ob2 is a row that cannot sign.
    rows->rows = PasskeyRows{
        sessionS,
        {rowOf("ob1", "a.example", credentialOf(1)), rowOf("ob2", "a.example", credentialOf(2))}};
  }
  // Returns whatever sign threw, of any type, so callers can check it themselves. If sign
  // succeeds, the result is a logic_error, which isNoKey does not accept.
  std::exception_ptr signingFailure(const std::string& credentialId) {
    auto c = credentials();
    const Bytes data = bytesOf("data");
    try {
      (void)run(c.sign(data, credentialId, "a.example"));
    } catch (...) {
      return std::current_exception();
    }
    ADD_FAILURE() << "signed";
    return testing::noRefusal();
  }
  static bool isNoKey(const std::exception_ptr& failure) {
    return testing::errorOf<DeviceKeySignerResolverError>(failure).has_value();
  }

  testing::ScopedLogCapture capture;
};

TEST_F(SigningTest, TheSameSessionBeforeAndAfterHandsTheSignatureOut) {
  auto c = credentials();
  const Bytes data = bytesOf("signed bytes");
  const Bytes signature = run(c.sign(data, credentialOf(1), "a.example"));
  EXPECT_TRUE(testing::derSignatureVerifies(cose, signature, data));
  // One read before the key is used and one after. The refusal cases depend on this count, since
  // the answer they add with then() is meant for the second read.
  EXPECT_EQ(session.reads(), 2);
  EXPECT_EQ(person->requests().size(), 1u);
}

// The refusals come out as the same type of error, whether the session, the row or the key is at
// fault, and even when the signature had already been made. What differs is whether the person was
// prompted and whether a line was logged.
TEST_F(SigningTest, WhatTheFenceRefuses) {
  struct Case {
    const char* name;
    std::function<void(SigningTest&)> arrange;
    std::string credentialId;
    // Whether the person was asked (and the key signed) before the refusal.
    bool asked;
  };
  const auto failing = std::make_exception_ptr(SecureStoreError::underlying(errSecInvalidKeychain));
  const std::vector<Case> cases{
      {"no session", [](SigningTest& t) { t.session.hold(std::nullopt); }, credentialOf(1), false},
      {"rows of another session", [](SigningTest& t) { t.session.hold(sessionT); }, credentialOf(1),
       false},
      {"a credential not among the rows", [](SigningTest&) {}, credentialOf(3), false},
      {"a row without its key", [](SigningTest&) {}, credentialOf(2), false},
      {"another session after signing",
       [](SigningTest& t) {
         // The first read gives S, so signing goes ahead and the person is asked; the second gives
         // T, so the finished signature is withheld.
         t.session.hold(sessionS);
         t.session.then({sessionT, nullptr});
       },
       credentialOf(1), true},
      {"no session after signing",
       [](SigningTest& t) {
         t.session.hold(sessionS);
         t.session.then({std::nullopt, nullptr});
       },
       credentialOf(1), true},
      {"the session unreadable after signing",
       [failing](SigningTest& t) {
         t.session.hold(sessionS);
         t.session.then({std::nullopt, failing});
       },
       credentialOf(1), true},
      {"the session unreadable before", [failing](SigningTest& t) { t.session.failWith(failing); },
       credentialOf(1), false},
      // Last: it takes the row away. The key alone does not sign.
      {"a credential with its key but no row",
       [](SigningTest& t) {
         t.session.hold(sessionS);
         t.rows->rows.credentials = {rowOf("ob2", "a.example", credentialOf(2))};
       },
       credentialOf(1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SigningTest& self = *this;
    // The scripted person is shared by the cases and its requests add up, so each case compares
    // the growth and not the total.
    const std::size_t before = person->requests().size();
    c.arrange(self);
    EXPECT_TRUE(isNoKey(signingFailure(c.credentialId)));
    EXPECT_EQ(person->requests().size() - before, c.asked ? 1u : 0u);
  }
  // Two of the cases make the session unreadable, one after signing and one before, and each logs
  // the same text. The other refusals log nothing.
  EXPECT_EQ(
      messages(capture.sink()),
      (std::vector<std::string>{"Session unreadable at signing: SecureStoreError.underlying",
                                "Session unreadable at signing: SecureStoreError.underlying"}));
}

TEST_F(SigningTest, ASessionThatChangesWhileThePersonConfirmsDropsTheSignature) {
  // The change happens during the key use itself: the person is asked, the
  // key signs, and the signature still does not leave.
  auto c = credentials();
  // The rows move to session T together with the session, so at the second read the two agree
  // again. A refusal therefore shows that the later session is compared with the one seen at the
  // start, not merely with the rows.
  auto changing = [this]() -> asio::awaitable<DeviceConfirmation> {
    session.hold(sessionT);
    rows->rows.session = sessionT;
    co_return DeviceConfirmation::biometricOrPasscode;
  };
  // Built by hand because makeStore fixes its own confirmation callback. It works over the same
  // keychain, so it finds the key that the fixture created.
  auto store = std::make_shared<SecureEnclaveDeviceKeyStore>(
      testing::accessGroup, testing::signingReason, changing, KeychainItemAPI::over(keychain),
      platform());
  DevicePasskeyCredentials fenced(rows, store, session.function(),
                                  std::make_shared<NoDiagnostics>());
  const Bytes data = bytesOf("data");
  try {
    (void)run(fenced.sign(data, credentialOf(1), "a.example"));
    ADD_FAILURE() << "signed";
  } catch (const DeviceKeySignerResolverError& error) {
    EXPECT_EQ(error, DeviceKeySignerResolverError::noKeyForCredential());
  }
  EXPECT_EQ(person->requests().size(), 1u);
}

TEST_F(SigningTest, FailuresOfTheKeyUseAndOfTheReadsPassOn) {
  // The person's refusal reaches the caller as the platform's own error and is not turned into a
  // missing key.
  person->answer(LAError::userCancel);
  const auto cancelled = signingFailure(credentialOf(1));
  try {
    std::rethrow_exception(cancelled);
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.errorObject()->code, LAError::userCancel);
  }
  // The person has to agree again, because one of the cancellations below arrives only at the read
  // after signing.
  person->answer(std::nullopt);

  // A cancelled session read passes on as it is, at the first read and at the second, whereas a
  // SecureStoreError at either would become a missing-key refusal.
  session.failWith(std::make_exception_ptr(CancellationError()));
  EXPECT_THROW(std::rethrow_exception(signingFailure(credentialOf(1))), CancellationError);
  session.hold(sessionS);
  session.then({std::nullopt, std::make_exception_ptr(CancellationError())});
  EXPECT_THROW(std::rethrow_exception(signingFailure(credentialOf(1))), CancellationError);

  session.hold(sessionS);
  rows->readFailure = std::make_exception_ptr(PasskeyIdentityStoreError::unreadable());
  EXPECT_THROW(std::rethrow_exception(signingFailure(credentialOf(1))), PasskeyIdentityStoreError);
  EXPECT_TRUE(messages(capture.sink()).empty());
}

TEST_F(SigningTest, ReadsThatFailTogetherAnswerInTheFencesOrder) {
  // When several of the session, the rows and the key item would fail, the
  // fence's order decides which failure comes out.
  const auto unreadableRows = std::make_exception_ptr(PasskeyIdentityStoreError::unreadable());
  struct Case {
    const char* name;
    std::optional<std::string> session;
    bool rowsUnreadable;
    std::string credentialId;
    bool noKey;  // else the row store's error
  };
  // Read together, the cases fix the order: the session first, then the rows, then the key item.
  // Without a session the unreadable rows do not show, and with unreadable rows the missing key of
  // credentialOf(2) does not show.
  const std::vector<Case> cases{
      {"no session, the rows unreadable", std::nullopt, true, credentialOf(1), true},
      {"the rows unreadable, the key item missing", sessionS, true, credentialOf(2), false},
      {"the rows unreadable, the key item there", sessionS, true, credentialOf(1), false},
      {"rows of another session, the key item there", sessionT, false, credentialOf(1), true},
      {"a credential not among the rows, no key item", sessionS, false, credentialOf(3), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the session and the row failure are set anew for each case, so nothing carries over
    // from the one before.
    session.hold(c.session);
    rows->readFailure = c.rowsUnreadable ? unreadableRows : nullptr;
    const std::exception_ptr failure = signingFailure(c.credentialId);
    if (c.noKey) {
      EXPECT_TRUE(isNoKey(failure));
    } else {
      EXPECT_THROW(std::rethrow_exception(failure), PasskeyIdentityStoreError);
    }
  }
  // Each refusal came before the key was used, so no case reached the prompt.
  EXPECT_TRUE(person->requests().empty());
  EXPECT_TRUE(messages(capture.sink()).empty());
}

TEST(NoMatchingPasskeyCredential, EqualityAndNames) {
  EXPECT_EQ(NoMatchingPasskeyCredential::noneAllowed(3, 2),
            NoMatchingPasskeyCredential::noneAllowed(3, 2));
  // The two counts are not interchangeable: allowed comes first, recorded second.
  EXPECT_NE(NoMatchingPasskeyCredential::noneAllowed(3, 2),
            NoMatchingPasskeyCredential::noneAllowed(2, 3));
  EXPECT_NE(NoMatchingPasskeyCredential::noneSignable(),
            NoMatchingPasskeyCredential::noneForRelyingParty());
  // The name gives the type and the case but leaves the counts out.
  EXPECT_EQ(FailureCase(NoMatchingPasskeyCredential::noneAllowed(3, 2)).name(),
            "NoMatchingPasskeyCredential.noneAllowed");
  EXPECT_EQ(FailureCase(NoMatchingPasskeyCredential::noneSignable()).name(),
            "NoMatchingPasskeyCredential.noneSignable");
}

}  // namespace
}  // namespace kavori
