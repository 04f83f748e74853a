#pragma once

namespace kavori {

// How one passkey pass of the Mac ended.
enum class PasskeyPassOutcome {
  // The pass ran.
  finished,
  // The pass ran, and the server refused at least one device passkey because
  // it did not accept this device's attestation.
  securityLowered,
  // No pass was carried out.
  notRun,
};

}  // namespace kavori
