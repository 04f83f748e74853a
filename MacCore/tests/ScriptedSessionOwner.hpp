#pragma once

#include <asio/awaitable.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "auth/SessionOwner.hpp"
#include "testing/HeldCalls.hpp"

namespace kavori {

// A session owner whose current session the test sets: a key, none, or a
// failure to read it. What else it is asked answers as if no session were
// held; the calls are counted.
class ScriptedSessionOwner final : public SessionOwner {
 public:
  asio::awaitable<std::optional<SessionKey>> currentSession() override {
    ++currentSessionReads;
    co_await currentSessionCalls.pass();
    if (failure) std::rethrow_exception(failure);
    co_return key;
  }

  asio::awaitable<std::shared_ptr<BegunSession>> begin(Session) override { co_return nullptr; }
  asio::awaitable<void> signOut() override {
    ++signOuts;
    co_return;
  }
  asio::awaitable<void> discard() override { co_return; }
  asio::awaitable<bool> rejectSession(std::string) override { co_return false; }
  asio::awaitable<void> endAbsentSession() override { co_return; }
  AsyncStream<SessionEvent> sessionEvents() const override { return {}; }
  asio::awaitable<void> rereadStoredSession() override { co_return; }
  asio::awaitable<TokenOutcome> tokenOutcome() override {
    co_return TokenOutcome::unauthenticated();
  }
  asio::awaitable<TokenOutcome> tokenAfterForcedRefresh() override {
    co_return TokenOutcome::unauthenticated();
  }

  std::optional<SessionKey> key;
  std::exception_ptr failure;
  int currentSessionReads = 0;
  int signOuts = 0;
  testing::HeldCalls currentSessionCalls;
};

}  // namespace kavori
