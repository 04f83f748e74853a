#pragma once

#include "platform/Bytes.hpp"

namespace kavori {

// The keeper of this device's master key: the 32-byte AES-256 key under which
// device-bound secrets (the Secure Enclave's wrapped keys) are sealed. Another
// device, or this one after its master key was lost, has another key, so what
// was sealed here no longer opens.
class DeviceMasterKey {
 public:
  virtual ~DeviceMasterKey() = default;

  // The 32-byte key (a secret: callers wipe their copy after use). Throws an
  // Error when no key can be had now. Safe to call from any thread.
  virtual Bytes masterKey() = 0;
};

}  // namespace kavori
