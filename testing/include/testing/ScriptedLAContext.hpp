#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/LocalAuthentication.hpp"

namespace kavori::testing {

// A local-authentication context that answers as scripted. Like the
// platform's, it reports its biometry type only after a policy was checked,
// so code that reads the type too early sees `none`.
class ScriptedLAContext final : public LAContext {
 public:
  struct Script {
    LAPolicyCheck biometrics;
    LAPolicyCheck owner;
    LABiometryType biometryType = LABiometryType::none;
  };

  explicit ScriptedLAContext(Script script) : script_(std::move(script)) {}

  LAPolicyCheck canEvaluatePolicy(LAPolicy policy) override {
    checked_ = true;
    return policy == LAPolicy::deviceOwnerAuthenticationWithBiometrics ? script_.biometrics
                                                                       : script_.owner;
  }
  LABiometryType biometryType() const override {
    return checked_ ? script_.biometryType : LABiometryType::none;
  }

 private:
  Script script_;
  bool checked_ = false;
};

// Makes a fresh scripted context per call (from any thread) and counts them.
class ScriptedLAContexts {
 public:
  explicit ScriptedLAContexts(ScriptedLAContext::Script script)
      : state_(std::make_shared<State>()) {
    state_->script = std::move(script);
  }

  void setScript(ScriptedLAContext::Script script) {
    std::lock_guard lock(state_->mutex);
    state_->script = std::move(script);
  }
  int made() const {
    std::lock_guard lock(state_->mutex);
    return state_->made;
  }
  LAContextFactory factory() const {
    return [state = state_]() -> std::unique_ptr<LAContext> {
      std::lock_guard lock(state->mutex);
      ++state->made;
      return std::make_unique<ScriptedLAContext>(state->script);
    };
  }

 private:
  struct State {
    std::mutex mutex;
    ScriptedLAContext::Script script;
    int made = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kavori::testing
