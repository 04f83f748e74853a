/*
 * Gives device-lock checkpoints their texts and finds a checkpoint from its text. The lookup
 * depends on the list of cases, the text on the switch, so both need an entry for a new
 * checkpoint.
 */
#include "AppFoundation/DeviceLockCheckpoint.hpp"

#include "RawValues.hpp"

namespace kavori {

std::string_view rawValue(DeviceLockCheckpoint value) {
  switch (value) {
    case DeviceLockCheckpoint::signIn:
      return "sign_in";
    case DeviceLockCheckpoint::setup:
      return "setup";
    case DeviceLockCheckpoint::appLock:
      return "app_lock";
    case DeviceLockCheckpoint::passkeyAssertion:
      return "passkey_assertion";
  }
  // Not reached by the four named cases, which have all returned above.
  return {};
}

std::optional<DeviceLockCheckpoint> deviceLockCheckpoint(std::string_view rawValue) {
  return caseWithRawValue(allDeviceLockCheckpoints(), rawValue);
}

const std::vector<DeviceLockCheckpoint>& allDeviceLockCheckpoints() {
  static const std::vector<DeviceLockCheckpoint> cases{
      DeviceLockCheckpoint::signIn, DeviceLockCheckpoint::setup, DeviceLockCheckpoint::appLock,
      DeviceLockCheckpoint::passkeyAssertion};
  return cases;
}

}  // namespace kavori
