#pragma once

#include <memory>

#include "platform/Async.hpp"
#include "platform/SecureEnclave.hpp"
#include "platform/UserVerifier.hpp"

namespace kavori {

// What the Secure Enclave device keys run on: the enclave, the person's
// verification that every signature asks for first, and the worker pool on
// which key operations run (a verification waits for the person).
struct DeviceKeyPlatform {
  std::shared_ptr<const SecureEnclave> enclave;
  std::shared_ptr<UserVerifier> verifier;
  WorkerPool* workers = nullptr;
};

}  // namespace kavori
