#pragma once

namespace kavori {

// When an item may be read. Recorded with the item; this platform has no
// lock states of its own to enforce.
enum class KeychainAccessibility {
  whenUnlocked,
  afterFirstUnlock,
  whenUnlockedThisDeviceOnly,
  afterFirstUnlockThisDeviceOnly,
  whenPasscodeSetThisDeviceOnly,
};

}  // namespace kavori
