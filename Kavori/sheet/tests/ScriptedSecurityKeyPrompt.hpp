#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Kavori/SecurityKeyPrompt.hpp"

namespace kavori::testing {

// The dialog as a test scripts the person in front of it: each PIN asked is
// the next of `pins` (or waits for enter() when none is left), each failure
// is read at once unless `readFailures` is off. What the dialog was told to
// show is recorded, one line a call.
class ScriptedSecurityKeyPrompt final : public SecurityKeyPrompt {
 public:
  void open(std::string relyingParty, Step step, std::function<void()> cancelled) override {
    shown.push_back("open " + relyingParty + " " + name(step));
    cancelled_ = std::move(cancelled);
  }
  void show(Step step) override {
    if (shown.empty() || shown.back() != "show " + name(step))
      shown.push_back("show " + name(step));
  }
  void askPin(PinQuestion question, std::function<void(SecurityKeyPin)> entered) override {
    shown.push_back(
        std::string("pin") + (question.afterWrongPin ? " wrong" : "") +
        (question.attemptsLeft ? " left " + std::to_string(*question.attemptsLeft) : ""));
    entered_ = std::move(entered);
    if (!pins.empty()) {
      std::string pin = pins.front();
      pins.pop_front();
      enter(pin);
    }
  }
  void showFailure(SecurityKeyErrorCase failure, std::function<void()> dismissed) override {
    shown.push_back("failure " + std::string(SecurityKeyError::caseName(failure)));
    dismissed_ = std::move(dismissed);
    if (readFailures) std::exchange(dismissed_, nullptr)();
  }
  void close() override {
    shown.push_back("close");
    cancelled_ = nullptr;
    entered_ = nullptr;
    dismissed_ = nullptr;
  }

  // The person types a PIN into the field asked for.
  void enter(const std::string& pin) {
    if (auto entered = std::exchange(entered_, nullptr)) entered(SecurityKeyPin(pin));
  }
  // The person presses Cancel (or the dialog's close button).
  void cancel() {
    if (auto cancelled = std::exchange(cancelled_, nullptr)) cancelled();
  }
  // The person has read the failure shown.
  void read() {
    if (auto dismissed = std::exchange(dismissed_, nullptr)) dismissed();
  }
  bool asksForPin() const { return entered_ != nullptr; }

  std::deque<std::string> pins;
  bool readFailures = true;
  std::vector<std::string> shown;

 private:
  static std::string name(Step step) { return step == Step::insertKey ? "insertKey" : "touchKey"; }

  std::function<void()> cancelled_;
  std::function<void(SecurityKeyPin)> entered_;
  std::function<void()> dismissed_;
};

}  // namespace kavori::testing
