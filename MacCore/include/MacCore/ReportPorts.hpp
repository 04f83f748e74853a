#pragma once

#include <memory>

#include "MacCore/AppAttestSupport.hpp"
#include "MacCore/LoginItem.hpp"
#include "MacCore/ReportedBuild.hpp"
#include "MacCore/ThisMac.hpp"
#include "Passkeys/DeviceKeyStore.hpp"
#include "device-lock/LocalAuthenticator.hpp"
#include "device/DeviceIdStore.hpp"

namespace kavori {

// What a detailed-diagnostics report reads besides the look of the Mac.
struct ReportPorts {
  ReportedBuild build;
  // "device registered"
  std::shared_ptr<DeviceIdStore> deviceIds;
  // "open at login"
  std::shared_ptr<LoginItem> loginItem;
  // "keys in the Secure Enclave"
  std::shared_ptr<DeviceKeyStore> keys;
  // "password" and "Touch ID"
  std::shared_ptr<LocalAuthenticator> authenticator;
  // "App Attest supported"
  std::shared_ptr<AppAttestSupport> appAttest;
  // The Mac section and the scrubbing.
  std::shared_ptr<const ThisMac> mac;
};

}  // namespace kavori
