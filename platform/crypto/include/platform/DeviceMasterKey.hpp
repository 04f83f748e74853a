#pragma once

#include "platform/MasterKey.hpp"

namespace kavori {

// This device's master key as the Secure Enclave asks for it: the AES-256 key
// under which the enclave's keys are sealed (the user's keychain master key,
// held by its MasterKeyKeeper). Another device, or this one after its master
// key was lost, has another key, so what was sealed here no longer opens.
class DeviceMasterKey {
 public:
  virtual ~DeviceMasterKey() = default;

  // The key. Throws an Error (the keeper's MasterKeyKeeperError) when no key
  // can be had now. Safe to call from any thread.
  virtual MasterKey masterKey() = 0;
};

}  // namespace kavori
