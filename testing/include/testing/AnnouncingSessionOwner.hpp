#pragma once

// Header-only: for the tests of libraries that link MacCore.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MacCore/SessionRenewals.hpp"
#include "auth/SessionOwner.hpp"
#include "testing/HeldCalls.hpp"

namespace kavori::testing {

// A session owner that holds one session at a time and announces its
// beginnings and endings as the app's session manager does: ending always
// announces, beginning hands out a handle that learns of the end. The test
// sets the held key, a store that cannot be read, and failures; calls can be
// held. With a journal, every call but reading the current session is
// journaled as it arrives.
class AnnouncingSessionOwner final : public SessionOwner {
 public:
  explicit AnnouncingSessionOwner(std::vector<std::string>* journal = nullptr) : journal_(journal) {
    auto [stream, continuation] = AsyncStream<SessionEvent>::make();
    events_ = stream;
    announcer_ = continuation;
  }

  asio::awaitable<std::shared_ptr<BegunSession>> begin(Session session) override {
    note("begin");
    const SessionKey key = session.sessionKey();
    co_await beginCalls.pass();
    if (beginFailure) std::rethrow_exception(beginFailure);
    const std::int64_t number = ++handOvers_;
    auto giveUp = [this, number](SessionEnd end) -> asio::awaitable<void> {
      if (number == handOvers_ && held) close(end);
      co_return;
    };
    begun_ = std::make_shared<BegunSession>(std::move(giveUp));
    held = key;
    announce(SessionEvent::began());
    co_return begun_;
  }
  asio::awaitable<void> signOut() override {
    note("signOut");
    co_await signOutCalls.pass();
    readFailure = nullptr;
    close(SessionEnd::signedOut);
  }
  asio::awaitable<void> discard() override {
    note("discard");
    if (held) close(SessionEnd::discarded);
    co_return;
  }
  asio::awaitable<bool> rejectSession(std::string ifSessionIs) override {
    note("reject " + ifSessionIs);
    co_await rejectCalls.pass();
    if (rejectFailure) std::rethrow_exception(rejectFailure);
    if (!held || held->thumbprint() != ifSessionIs) co_return false;
    close(SessionEnd::rejected);
    co_return true;
  }
  asio::awaitable<void> endAbsentSession() override {
    note("endAbsent");
    if (!held) co_return;
    try {
      (void)held->thumbprint();
    } catch (const SessionKeyError&) {
      close(SessionEnd::absent);
    }
  }
  asio::awaitable<std::optional<SessionKey>> currentSession() override {
    co_await currentSessionCalls.pass();
    if (readFailure) std::rethrow_exception(readFailure);
    co_return held;
  }
  AsyncStream<SessionEvent> sessionEvents() const override { return events_; }
  asio::awaitable<void> rereadStoredSession() override {
    note("reread");
    co_await rereadCalls.pass();
  }
  asio::awaitable<TokenOutcome> tokenOutcome() override {
    note("token");
    renewalFlags.push_back(countsAsRenewal.get());
    co_return outcome();
  }
  asio::awaitable<TokenOutcome> tokenAfterForcedRefresh() override {
    note("forcedRefresh");
    co_return outcome();
  }

  // Holds a new session begun elsewhere, announced.
  void beginElsewhere(SessionKey key) {
    held = std::move(key);
    ++handOvers_;
    announce(SessionEvent::began());
  }
  // Ends the held session for `end`, as the owner does on its own.
  void close(SessionEnd end) {
    held.reset();
    if (begun_) begun_->markEnded();
    begun_.reset();
    announce(SessionEvent::ended(end));
  }
  // Ends the event stream, as the owner's end does.
  void finishEvents() { announcer_.finish(); }

  std::optional<SessionKey> held;
  std::exception_ptr readFailure;
  std::exception_ptr beginFailure;
  std::exception_ptr rejectFailure;
  // The token outcome; without one, a token while a session is held.
  std::optional<TokenOutcome> tokenAnswer;
  // countsAsRenewal as each token request saw it.
  std::vector<bool> renewalFlags;
  std::vector<SessionEvent> announced;

  HeldCalls beginCalls;
  HeldCalls signOutCalls;
  HeldCalls rejectCalls;
  HeldCalls currentSessionCalls;
  HeldCalls rereadCalls;

 private:
  TokenOutcome outcome() const {
    if (tokenAnswer) return *tokenAnswer;
    return held ? TokenOutcome::token("access", *held) : TokenOutcome::unauthenticated();
  }
  void note(std::string call) {
    if (journal_) journal_->push_back(std::move(call));
  }
  void announce(SessionEvent event) {
    announced.push_back(event);
    announcer_.yield(event);
  }

  std::vector<std::string>* journal_;
  AsyncStream<SessionEvent> events_;
  AsyncStream<SessionEvent>::Continuation announcer_;
  std::int64_t handOvers_ = 0;
  std::shared_ptr<BegunSession> begun_;
};

}  // namespace kavori::testing
