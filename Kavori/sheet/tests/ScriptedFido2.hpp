#pragma once

#include <fido/err.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Kavori/Fido2.hpp"

namespace kavori::testing {

// The library's calls as a test scripts them, callable from the pool's
// threads: each list of keys, each assertion's status (with its answers)
// comes from a queue; what was asked is recorded. An assertion scripted to
// wait blocks until cancel() is called and then answers as a key does,
// FIDO_ERR_KEEPALIVE_CANCEL.
class ScriptedFido2 final : public Fido2 {
 public:
  // One scripted answer of getAssertion.
  struct Reply {
    int status = FIDO_OK;
    std::vector<Assertion> assertions;
    // Waits for cancel() instead.
    bool waitForCancel = false;
  };
  // One call of getAssertion as it was made.
  struct Call {
    AssertionRequest request;
    std::optional<std::string> pin;
  };

  std::vector<std::string> keys() override {
    std::lock_guard lock(mutex_);
    ++keyLists_;
    if (keyAnswers.empty()) return {};
    auto answer = keyAnswers.front();
    if (keyAnswers.size() > 1) keyAnswers.pop_front();
    return answer;
  }
  int open(const std::string& path) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(path);
    return openStatus;
  }
  bool hasPin() override { return pinSet; }
  bool hasBuiltInVerification() override { return builtIn; }
  int pinRetries(int& retries) override {
    retries = retriesLeft;
    return FIDO_OK;
  }
  int getAssertion(const AssertionRequest& request, const std::string* pin,
                   std::vector<Assertion>& assertions) override {
    std::unique_lock lock(mutex_);
    calls_.push_back({request, pin ? std::optional(*pin) : std::nullopt});
    Reply reply = replies.empty() ? Reply{} : replies.front();
    if (!replies.empty()) replies.pop_front();
    if (reply.waitForCancel) {
      waiting_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return cancels_ > 0; });
      waiting_ = false;
      return FIDO_ERR_KEEPALIVE_CANCEL;
    }
    assertions = reply.assertions;
    return reply.status;
  }
  void cancel() override {
    std::lock_guard lock(mutex_);
    ++cancels_;
    changed_.notify_all();
  }

  // Whether an assertion waits for the person now.
  bool waitsForThePerson() const {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  int cancels() const {
    std::lock_guard lock(mutex_);
    return cancels_;
  }
  int keyLists() const {
    std::lock_guard lock(mutex_);
    return keyLists_;
  }

  // Set before the sign-in starts.
  std::deque<std::vector<std::string>> keyAnswers{{"/dev/hidraw3"}};
  int openStatus = FIDO_OK;
  bool pinSet = false;
  bool builtIn = true;
  int retriesLeft = 7;
  std::deque<Reply> replies;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  std::vector<std::string> opened_;
  int cancels_ = 0;
  int keyLists_ = 0;
  bool waiting_ = false;
};

}  // namespace kavori::testing
