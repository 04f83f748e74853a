#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "identity/Passkey.hpp"
#include "identity/PasskeySlot.hpp"

namespace kavori {

// The server's view of one device: the passkeys it records for the device,
// slot by slot, and the slots it wants the device to hold a passkey for. The
// two are independent: a wanted slot may have no passkey yet, and a recorded
// passkey need not be wanted any more.
class PasskeyListing {
 public:
  using Passkeys = std::unordered_map<PasskeySlot, Passkey>;
  using Slots = std::unordered_set<PasskeySlot>;

  PasskeyListing(std::string deviceId, Passkeys passkeys, Slots wanted)
      : deviceId_(std::move(deviceId)),
        passkeys_(std::move(passkeys)),
        wanted_(std::move(wanted)) {}

  const std::string& deviceId() const { return deviceId_; }
  const Passkeys& passkeys() const { return passkeys_; }
  const Slots& wanted() const { return wanted_; }

  bool operator==(const PasskeyListing&) const = default;

 private:
  std::string deviceId_;
  Passkeys passkeys_;
  Slots wanted_;
};

}  // namespace kavori
