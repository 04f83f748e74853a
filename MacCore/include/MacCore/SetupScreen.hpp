#pragma once

#include <variant>

namespace kavori {

// What the setup window shows, one screen at a time. Screens compare equal
// when case and payload are equal.
struct SetupScreen {
  enum class StartStatus {
    // Nothing tried yet.
    idle,
    // Sign-in and registration under way.
    working,
    // The person dismissed the passkey sheet.
    cancelled,
    // The server does not accept the phone passkey that was used.
    personalPasskeyRefused,
    // The attempt failed.
    tryAgain,
  };
  enum class CannotBeSetUp {
    // App Attest is not available.
    cannotAttest,
    // The server refused this device's attestation.
    securityLowered,
  };

  // The person can begin, or try again.
  struct Start {
    StartStatus status = StartStatus::idle;
    bool operator==(const Start&) const = default;
  };
  // This Mac cannot be set up.
  struct CannotBeSetUpScreen {
    CannotBeSetUp reason = CannotBeSetUp::cannotAttest;
    bool operator==(const CannotBeSetUpScreen&) const = default;
  };
  // The provider must be turned on by hand; `waiting` once System Settings
  // was opened.
  struct TurnOnInSystemSettings {
    bool waiting = false;
    bool operator==(const TurnOnInSystemSettings&) const = default;
  };
  // Setup is complete; the first value of the open-at-login choice.
  struct Ready {
    bool openAtLogin = false;
    bool operator==(const Ready&) const = default;
  };
  // The Mac has no password.
  struct SetPassword {
    bool operator==(const SetPassword&) const = default;
  };
  // Signed in; the provider's switch is off.
  struct TurnOn {
    bool operator==(const TurnOn&) const = default;
  };

  static SetupScreen start(StartStatus status) { return {Start{status}}; }
  static SetupScreen cannotBeSetUp(CannotBeSetUp reason) { return {CannotBeSetUpScreen{reason}}; }
  static SetupScreen turnOnInSystemSettings(bool waiting) {
    return {TurnOnInSystemSettings{waiting}};
  }
  static SetupScreen ready(bool openAtLogin) { return {Ready{openAtLogin}}; }
  static SetupScreen setPassword() { return {SetPassword{}}; }
  static SetupScreen turnOn() { return {TurnOn{}}; }

  std::variant<Start, CannotBeSetUpScreen, TurnOnInSystemSettings, Ready, SetPassword, TurnOn>
      value = Start{};

  bool operator==(const SetupScreen&) const = default;
};

}  // namespace kavori
