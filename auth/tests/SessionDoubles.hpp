#pragma once

// Scripted stand-ins for the session manager's ports. Each can hold its calls
// until the test lets them go, so a test decides exactly what the manager sees
// at every one of its waits.

#include <asio/io_context.hpp>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "auth/AuthError.hpp"
#include "auth/Session.hpp"
#include "auth/SessionRefresher.hpp"
#include "auth/SessionStore.hpp"
#include "auth/TokenRevoker.hpp"
#include "keychain/SecureStoreError.hpp"
#include "platform/Async.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/TestSecureEnclave.hpp"

namespace kavori::testing {

// The envelope as a value in memory: a stored session, nothing, or an item
// that cannot be read. Records when each write starts and finishes.
class FakeSessionStore final : public SessionStore {
 public:
  FakeSessionStore() : SessionStore(nullptr, TestSecureEnclave().enclave) {}

  std::optional<Session> stored;
  bool unreadable = false;
  bool failSaves = false;
  bool failClears = false;

  HeldCalls loads;
  HeldCalls saves;
  HeldCalls clears;

  int loadCount = 0;
  // "save <access token>" / "clear", when each write began and ended.
  std::vector<std::string> started;
  std::vector<std::string> finished;

  asio::awaitable<void> save(Session session) override {
    const std::string what = "save " + session.accessToken();
    started.push_back(what);
    co_await saves.pass();
    if (failSaves) throw SecureStoreError::underlying(errSecInvalidKeychain);
    stored = session;
    finished.push_back(what);
  }

  asio::awaitable<SessionLoad> load() override {
    ++loadCount;
    // What is stored when the read is made; a held read returns it later.
    const SessionLoad answer = unreadable ? SessionLoad::unreadable()
                               : stored   ? SessionLoad::present(*stored)
                                          : SessionLoad::absent();
    co_await loads.pass();
    co_return answer;
  }

  asio::awaitable<void> clear() override {
    started.push_back("clear");
    co_await clears.pass();
    if (failClears) throw SecureStoreError::underlying(errSecInvalidKeychain);
    stored.reset();
    finished.push_back("clear");
  }

  asio::awaitable<void> saveRenewal(Session) override { co_return; }
};

// A token endpoint whose answers the test gives: queued ahead, or one by one
// while calls wait.
class ScriptedRefresher final : public SessionRefresher {
 public:
  using Answer = std::variant<Session, std::exception_ptr>;

  // The sessions the manager asked to renew, in order.
  std::vector<Session> calls;

  void queue(Answer answer) { queued_.push_back(std::move(answer)); }
  template <class E>
  void queueFailure(E error) {
    queue(std::make_exception_ptr(std::move(error)));
  }
  std::size_t waiting() const { return waiting_.size(); }
  // Answers the oldest waiting call.
  void answer(Answer answer) {
    auto call = std::move(waiting_.front());
    waiting_.pop_front();
    if (auto* session = std::get_if<Session>(&answer)) {
      call->resume(*session);
    } else {
      call->fail(std::get<std::exception_ptr>(answer));
    }
  }
  template <class E>
  void answerFailure(E error) {
    answer(std::make_exception_ptr(std::move(error)));
  }

  asio::awaitable<Session> refresh(Session session) override {
    calls.push_back(session);
    if (!queued_.empty()) {
      Answer next = std::move(queued_.front());
      queued_.pop_front();
      if (auto* failure = std::get_if<std::exception_ptr>(&next)) std::rethrow_exception(*failure);
      co_return std::get<Session>(next);
    }
    // A resumption's value must be default-constructible.
    const std::optional<Session> renewed = co_await suspend<std::optional<Session>>(
        [this](std::shared_ptr<Resumption<std::optional<Session>>> call) {
          waiting_.push_back(std::move(call));
        },
        false);
    co_return *renewed;
  }

 private:
  std::deque<Answer> queued_;
  std::deque<std::shared_ptr<Resumption<std::optional<Session>>>> waiting_;
};

class RecordingRevoker final : public TokenRevoker {
 public:
  std::vector<std::string> revoked;
  HeldCalls calls;
  int finished = 0;

  asio::awaitable<void> revoke(std::string refreshToken) override {
    revoked.push_back(refreshToken);
    co_await calls.pass();
    ++finished;
  }
};

}  // namespace kavori::testing
