#pragma once

#include <optional>

#include "device-lock/BiometricKind.hpp"

namespace kavori {

// Whether the computer can verify the person locally.
//
// - present: a login password is set; the payload is the biometric kind that
//   can verify the person now (nothing when no biometry is usable; a sensor
//   locked out after failed attempts still counts as usable).
// - missing: no login password is set; the payload is the kind of sensor the
//   computer reports, if any.
class DeviceLock {
 public:
  enum class Case { present, missing };

  // No lock and no sensor: what an unanswered question means.
  DeviceLock() : DeviceLock(Case::missing, std::nullopt) {}

  static DeviceLock present(std::optional<BiometricKind> biometric) {
    return {Case::present, biometric};
  }
  static DeviceLock missing(std::optional<BiometricKind> sensor) { return {Case::missing, sensor}; }

  Case kind() const { return case_; }
  bool isPresent() const { return case_ == Case::present; }
  // The usable biometric kind of a present lock; nothing for a missing one.
  std::optional<BiometricKind> biometric() const { return isPresent() ? kind_ : std::nullopt; }
  // The sensor of a missing lock; nothing for a present one.
  std::optional<BiometricKind> sensor() const { return isPresent() ? std::nullopt : kind_; }

  bool operator==(const DeviceLock&) const = default;

 private:
  DeviceLock(Case c, std::optional<BiometricKind> kind) : case_(c), kind_(kind) {}

  Case case_;
  std::optional<BiometricKind> kind_;
};

}  // namespace kavori
