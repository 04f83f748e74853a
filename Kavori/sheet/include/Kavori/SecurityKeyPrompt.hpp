#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Kavori/SecurityKeyError.hpp"
#include "Kavori/SecurityKeyPin.hpp"

namespace kavori {

// The dialog of a sign-in with a security key, as the back end drives it.
// Every call comes from the core executor and only hands its work on: what
// it shows appears soon after, and the callbacks come from the dialog's own
// thread.
class SecurityKeyPrompt {
 public:
  enum class Step {
    // "Insert your security key": none is connected yet.
    insertKey,
    // "Touch your security key".
    touchKey,
  };
  struct PinQuestion {
    // The PIN entered before was wrong.
    bool afterWrongPin = false;
    // The attempts the key has left, when it said.
    std::optional<int> attemptsLeft;
  };

  virtual ~SecurityKeyPrompt() = default;

  // Opens the dialog for a sign-in to `relyingParty` at `step`. `cancelled`
  // is called once when the person cancels it (its Cancel button or its
  // close button) before close().
  virtual void open(std::string relyingParty, Step step, std::function<void()> cancelled) = 0;
  virtual void show(Step step) = 0;
  // Asks for the key's PIN; `entered` is called once with what was typed
  // (never empty).
  virtual void askPin(PinQuestion question, std::function<void(SecurityKeyPin)> entered) = 0;
  // Says why the sign-in failed; `dismissed` is called once the person has
  // read it (OK; cancelling the dialog also calls `cancelled`).
  virtual void showFailure(SecurityKeyErrorCase failure, std::function<void()> dismissed) = 0;
  // Closes the dialog; no callback comes after.
  virtual void close() = 0;
};

}  // namespace kavori
