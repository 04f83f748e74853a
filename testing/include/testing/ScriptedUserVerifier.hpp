#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.hpp"
#include "platform/SecAccessControl.hpp"
#include "platform/UserVerifier.hpp"

namespace kavori::testing {

// A person at the verification prompt who answers as the test says: confirms,
// or ends it with a local-authentication error code (-1 failed, -2 cancelled
// by the person, -4 by the system, -9 by the app, -5 no password, ...). It
// records every request with the access control and the prompt shown.
class ScriptedUserVerifier final : public UserVerifier {
 public:
  struct Request {
    SecAccessControl accessControl;
    VerificationPrompt prompt;
  };

  void verify(const SecAccessControl& accessControl, const VerificationPrompt& prompt) override {
    std::optional<std::int64_t> code;
    {
      const std::lock_guard lock(mutex_);
      requests_.push_back(Request{accessControl, prompt});
      code = refusal_;
    }
    if (code) {
      throw PlatformError("com.apple.LocalAuthentication", *code, "answered by the test");
    }
  }

  // Nothing: every request is confirmed; a code: every request fails with it.
  void answer(std::optional<std::int64_t> refusalCode) {
    const std::lock_guard lock(mutex_);
    refusal_ = refusalCode;
  }
  std::vector<Request> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::int64_t> refusal_;
  std::vector<Request> requests_;
};

}  // namespace kavori::testing
