/*
 * Runs session renewals against a scripted endpoint and compares whole sessions, so a field
 * wrongly kept or replaced fails a test. The task-bound flag countsAsRenewal picks the result:
 * unbound or true gives the endpoint's session as it came, while false merges it with the old one.
 * Each refresh runs as a task on the fixture's io_context, which a test moves on by draining it or
 * by waiting for a result. Held calls let two refreshes overlap, so a flag that leaked from one
 * task to the other would show.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "MacCore/SessionRenewals.hpp"
#include "auth/AuthError.hpp"
#include "testing/Async.hpp"
#include "testing/HeldCalls.hpp"

namespace kavori {
namespace {

// The token endpoint: renews every session to the same new tokens, holding
// each call until the test lets it go when `calls.hold` is set.
class HeldRefresher final : public SessionRefresher {
 public:
  testing::HeldCalls calls;
  bool rejects = false;

  // The session is taken by value, so it lives in the coroutine's frame while the call is held.
  // The rejects flag is read only after the hold.
  asio::awaitable<Session> refresh(Session session) override {
    co_await calls.pass();
    if (rejects) throw AuthError::refreshRejected();
    co_return Session("new-access", "new-refresh", Date{900000600}, session.subject(),
                      session.sessionKey(), Date{900000000});
  }
};

class SessionRenewalsTest : public ::testing::Test {
 protected:
  // A refresh in a task of its own, with the flag bound to `counts` when given.
  Task<Session> refreshIn(std::optional<bool> counts) {
    auto body = [this, counts]() -> asio::awaitable<Session> {
      auto refresh = [this]() -> asio::awaitable<Session> {
        co_return co_await renewals.refresh(session);
      };
      if (!counts) co_return co_await refresh();
      // The flag is bound inside the spawned task, around the refresh alone, so the caller and
      // sibling tasks never see it.
      co_return co_await countsAsRenewal.withValue(*counts, std::move(refresh));
    };
    return Task<Session>::spawn(io.get_executor(), std::move(body));
  }
  Session resultOf(const Task<Session>& task) { return testing::runAsync(io, task.value()); }

  asio::io_context io;
  std::shared_ptr<HeldRefresher> endpoint = std::make_shared<HeldRefresher>();
  SessionRenewals renewals{endpoint};
  SessionKey key = SessionKey::mint(false);
  Session session{"old-access", "old-refresh", Date{800000600}, "subject", key, Date{800000000}};
  Session endpointsAnswer{"new-access", "new-refresh", Date{900000600},
                          "subject",    key,           Date{900000000}};
  // The merge of both sessions: the access token and 900000600 come from the endpoint, while
  // "old-refresh" and 800000000 stay from the session that was passed in.
  Session notCounted{"new-access", "old-refresh", Date{900000600}, "subject", key, Date{800000000}};
};

TEST_F(SessionRenewalsTest, ARefreshOutsideAnyPassIsTheEndpointsAnswer) {
  EXPECT_EQ(resultOf(refreshIn(std::nullopt)), endpointsAnswer);
  EXPECT_EQ(resultOf(refreshIn(true)), endpointsAnswer);
}

TEST_F(SessionRenewalsTest, ARefreshThatDoesNotCountKeepsTheRefreshTokenAndTheRenewalTime) {
  EXPECT_EQ(resultOf(refreshIn(false)), notCounted);
}

TEST_F(SessionRenewalsTest, ATaskStartedWithinThePassRefreshesAsThePassDoes) {
  auto pass = [this]() -> asio::awaitable<Session> {
    auto child = [this]() -> asio::awaitable<Session> {
      co_return co_await renewals.refresh(session);
    };
    // The child is spawned while the flag is bound to false and binds nothing itself, so it can
    // only get notCounted by inheriting the flag from the task that started it.
    const Task<Session> started = Task<Session>::spawn(io.get_executor(), std::move(child));
    co_return co_await started.value();
  };
  auto daily = [&]() -> asio::awaitable<Session> {
    co_return co_await countsAsRenewal.withValue(false, std::move(pass));
  };
  EXPECT_EQ(testing::runAsync(io, daily()), notCounted);
}

TEST_F(SessionRenewalsTest, RefreshesAtTheSameTimeEachSeeTheirOwnTasksFlag) {
  endpoint->calls.hold = true;
  const Task<Session> daily = refreshIn(false);
  const Task<Session> other = refreshIn(std::nullopt);
  // Both refreshes must be suspended at the endpoint together before either is released; run one
  // after the other, they could not show a mix-up of flags.
  testing::drain(io);
  ASSERT_EQ(endpoint->calls.waiting(), 2u);
  // The unbound one comes back first, then the pass's.
  endpoint->calls.releaseAll();
  EXPECT_EQ(resultOf(other), endpointsAnswer);
  EXPECT_EQ(resultOf(daily), notCounted);
}

TEST_F(SessionRenewalsTest, TheEndpointsErrorsPassUnchanged) {
  endpoint->rejects = true;
  // Covers the path without a flag and the merging path, since either could swallow or wrap the
  // error.
  for (const std::optional<bool> counts : {std::optional<bool>(), std::optional<bool>(false)}) {
    try {
      resultOf(refreshIn(counts));
      ADD_FAILURE() << "no failure";
    } catch (const AuthError& error) {
      EXPECT_EQ(error.kind(), AuthErrorCase::refreshRejected);
    }
  }
}

}  // namespace
}  // namespace kavori
