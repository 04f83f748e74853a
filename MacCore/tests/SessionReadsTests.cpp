#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "KeychainSessionFixture.hpp"
#include "MacCore/RejectedSessionNote.hpp"
#include "MacCore/SessionRead.hpp"
#include "auth/SessionKeyError.hpp"
#include "auth/SessionOwner.hpp"
#include "testing/AnnouncingSessionOwner.hpp"
#include "testing/Async.hpp"

namespace kavori {
namespace {

TEST(RejectedSessionNoteTest, OneNoteAtATimeAsText) {
  const auto defaults = std::make_shared<InMemoryUserDefaults>();
  const RejectedSessionNote note(defaults);
  EXPECT_EQ(note.session(), std::nullopt);
  note.leave("first");
  note.leave("second");
  EXPECT_EQ(note.session(), "second");
  EXPECT_EQ(defaults->string("rejected-session"), "second");
  note.clear();
  EXPECT_EQ(note.session(), std::nullopt);

  defaults->set("rejected-session", PlistValue(std::int64_t{7}));
  EXPECT_EQ(note.session(), std::nullopt);
  EXPECT_EQ(defaults->object("rejected-session"), PlistValue(std::int64_t{7}));
}

class SessionReadTest : public ::testing::Test {
 protected:
  SessionRead read() { return testing::runAsync(io, SessionRead::read(owner)); }
  std::optional<std::string> heldThumbprint() {
    return testing::runAsync(io, SessionRead::heldThumbprint(owner));
  }
  void expectHeldFailure(HeldSessionFailureCase expected) {
    try {
      heldThumbprint();
      ADD_FAILURE() << "no failure";
    } catch (const HeldSessionFailure& failure) {
      EXPECT_EQ(failure.kind(), expected);
    }
  }

  asio::io_context io;
  testing::AnnouncingSessionOwner owner;
};

TEST_F(SessionReadTest, AHeldSessionIsNamedByItsKeysThumbprint) {
  owner.held = SessionKey::mint(false);
  EXPECT_EQ(read(), SessionRead::held(owner.held->thumbprint()));
  EXPECT_TRUE(read().isHeld());
  EXPECT_EQ(heldThumbprint(), owner.held->thumbprint());
}

TEST_F(SessionReadTest, NoSessionIsAbsent) {
  EXPECT_EQ(read(), SessionRead::absent());
  EXPECT_FALSE(read().isHeld());
  EXPECT_EQ(heldThumbprint(), std::nullopt);
}

TEST_F(SessionReadTest, AStoreThatCannotBeReadIsUnreadable) {
  owner.readFailure = std::make_exception_ptr(SessionReadFailure());
  EXPECT_EQ(read(), SessionRead::unreadable());
  EXPECT_FALSE(read().isHeld());
  expectHeldFailure(HeldSessionFailureCase::storeUnreadable);
}

TEST_F(SessionReadTest, AKeyWithoutAThumbprintIsUnreadable) {
  owner.held = SessionKey(SessionKey::Backing::software(Bytes(32, 0)));
  EXPECT_EQ(read(), SessionRead::unreadable());
  expectHeldFailure(HeldSessionFailureCase::sessionKeyUnusable);
}

TEST_F(SessionReadTest, ACancelledReaderIsNotToldTheStoreIsUnreadable) {
  owner.readFailure = std::make_exception_ptr(CancellationError());
  EXPECT_THROW(heldThumbprint(), CancellationError);
  EXPECT_EQ(read(), SessionRead::unreadable());
}

class KeychainStoredSessionTest : public KeychainSessionTest {
 protected:
  std::optional<std::string> thumbprint() { return run(stored->thumbprint()); }
  std::optional<Date> lastRenewal() { return run(stored->lastRenewal()); }
};

TEST_F(KeychainStoredSessionTest, NothingStoredHasNoThumbprintNoRenewalAndIsNotRenewed) {
  EXPECT_EQ(thumbprint(), std::nullopt);
  EXPECT_EQ(lastRenewal(), std::nullopt);
  EXPECT_NO_THROW(run(stored->renew(key.thumbprint())));
  EXPECT_TRUE(endpoint->requests().empty());
}

TEST_F(KeychainStoredSessionTest, AStoredSessionGivesItsKeysThumbprintAndRenewalTime) {
  save(session);
  EXPECT_EQ(thumbprint(), key.thumbprint());
  EXPECT_EQ(lastRenewal(), session.renewedAt());
}

TEST_F(KeychainStoredSessionTest, AnItemThatCannotBeDecodedIsUnreadable) {
  storeBytes("{\"accessToken\":");
  EXPECT_THROW(thumbprint(), SessionReadFailure);
  EXPECT_EQ(lastRenewal(), std::nullopt);
}

TEST_F(KeychainStoredSessionTest, AStoredKeyThatCannotBeUsedThrowsItsError) {
  save(Session("a", "r", Date{1}, "s", unusableKey(), Date{0}));
  EXPECT_THROW(thumbprint(), SessionKeyError);
  EXPECT_EQ(lastRenewal(), Date{0});
}

TEST_F(KeychainStoredSessionTest, ARenewalForAnotherSessionSendsNothing) {
  save(session);
  const SessionKey older = SessionKey::mint(false);
  run(stored->renew(older.thumbprint()));
  EXPECT_TRUE(endpoint->requests().empty());
  EXPECT_EQ(run(store->load()), SessionLoad::present(session));
}

TEST_F(KeychainStoredSessionTest, TheStoredSessionIsRenewedAtTheTokenEndpointWithinTenSeconds) {
  save(session);
  endpoint->enqueue(tokens());
  run(stored->renew(key.thumbprint()));
  const auto requests = endpoint->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url.absoluteString(), "https://auth.example/connect/token");
  EXPECT_EQ(requests[0].timeout, 10);
  EXPECT_EQ(textOf(requests[0].body),
            "grant_type=refresh_token&client_id=kavori-macos&refresh_token=old-refresh");
  const Date received = clock->now();
  EXPECT_EQ(run(store->load()), SessionLoad::present(Session("new-access", "new-refresh",
                                                             received.addingTimeInterval(600),
                                                             "subject", key, received)));
  EXPECT_EQ(lastRenewal(), received);
}

}  // namespace
}  // namespace kavori
