#pragma once

namespace kavori {

// The biometric sensor that can verify the person.
enum class BiometricKind { faceID, touchID, opticID };

}  // namespace kavori
