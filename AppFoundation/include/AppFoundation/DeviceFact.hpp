#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "AppFoundation/AppState.hpp"
#include "AppFoundation/BiometricUnlockPlace.hpp"
#include "AppFoundation/DeviceLockCheckpoint.hpp"
#include "AppFoundation/FailureCase.hpp"
#include "AppFoundation/SessionEnd.hpp"
#include "AppFoundation/UnattestedReason.hpp"
#include "platform/Date.hpp"

namespace kavori {

// A one-off fact about the Mac and its use, handed to the diagnostics sink.
// Producers build one with the factory of its case; sinks visit `value`.
struct DeviceFact {
  // The person's first Orbadge arrived on this Mac.
  struct FirstOrbadge {
    TimeInterval sinceFirstLaunch = 0;
    std::optional<TimeInterval> sinceSetupCompleted;
    // Whether the Orbadge came after a claim.
    bool afterOrbadgeClaim = false;
    bool operator==(const FirstOrbadge&) const = default;
  };
  struct SessionEnded {
    SessionEnd reason;
    bool operator==(const SessionEnded&) const = default;
  };
  // Loading the person's Orbadges for the home list failed.
  struct HomeLoadFailed {
    FailureCase failure;
    bool operator==(const HomeLoadFailed&) const = default;
  };
  // The Mac has no device lock where one was needed.
  struct DeviceLockMissing {
    DeviceLockCheckpoint at;
    bool operator==(const DeviceLockMissing&) const = default;
  };
  struct BiometricUnlockOff {
    BiometricUnlockPlace at;
    bool operator==(const BiometricUnlockOff&) const = default;
  };
  // A passkey request's allowed credentials matched none of the Mac's passkeys.
  struct PasskeysNotAllowed {
    std::int64_t allowed = 0;
    std::int64_t recorded = 0;
    bool operator==(const PasskeysNotAllowed&) const = default;
  };
  // Deleting the passkeys' keys failed during a clean-up, so the keys stayed.
  struct PasskeyKeysKept {
    FailureCase failure;
    bool operator==(const PasskeyKeysKept&) const = default;
  };
  // The extension's renewal of the stored session ran; no failure when it
  // succeeded.
  struct ProviderRenewal {
    std::optional<FailureCase> failure;
    bool operator==(const ProviderRenewal&) const = default;
  };
  struct AppState {
    kavori::AppState state;
    bool operator==(const AppState&) const = default;
  };
  struct FirstLaunch {
    bool operator==(const FirstLaunch&) const = default;
  };
  // Device passkeys are minted without an attestation.
  struct PasskeysUnattested {
    UnattestedReason reason;
    bool operator==(const PasskeysUnattested&) const = default;
  };

  using Case = std::variant<FirstOrbadge, SessionEnded, HomeLoadFailed, DeviceLockMissing,
                            BiometricUnlockOff, PasskeysNotAllowed, PasskeyKeysKept,
                            ProviderRenewal, AppState, FirstLaunch, PasskeysUnattested>;

  static DeviceFact firstOrbadge(TimeInterval sinceFirstLaunch,
                                 std::optional<TimeInterval> sinceSetupCompleted,
                                 bool afterOrbadgeClaim) {
    return {FirstOrbadge{sinceFirstLaunch, sinceSetupCompleted, afterOrbadgeClaim}};
  }
  static DeviceFact sessionEnded(SessionEnd reason) { return {SessionEnded{reason}}; }
  static DeviceFact homeLoadFailed(FailureCase failure) {
    return {HomeLoadFailed{std::move(failure)}};
  }
  static DeviceFact deviceLockMissing(DeviceLockCheckpoint at) { return {DeviceLockMissing{at}}; }
  static DeviceFact biometricUnlockOff(BiometricUnlockPlace at) { return {BiometricUnlockOff{at}}; }
  static DeviceFact passkeysNotAllowed(std::int64_t allowed, std::int64_t recorded) {
    return {PasskeysNotAllowed{allowed, recorded}};
  }
  static DeviceFact passkeyKeysKept(FailureCase failure) {
    return {PasskeyKeysKept{std::move(failure)}};
  }
  static DeviceFact providerRenewal(std::optional<FailureCase> failure) {
    return {ProviderRenewal{std::move(failure)}};
  }
  static DeviceFact appState(kavori::AppState state) { return {AppState{state}}; }
  static DeviceFact firstLaunch() { return {FirstLaunch{}}; }
  static DeviceFact passkeysUnattested(UnattestedReason reason) {
    return {PasskeysUnattested{reason}};
  }

  Case value;

  bool operator==(const DeviceFact&) const = default;
};

}  // namespace kavori
