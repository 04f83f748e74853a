#pragma once

// A simulated device lock for the main job and end-to-end runs: a small JSON
// file in the user's data folder says whether the computer has a password,
// which biometric sensor it has and in what state, and how a verification is
// answered. It is read afresh by every context and every verification, so a
// run can change the device between two checks.
//
//   {"passcode": true, "biometry": "touchID", "biometryState": "usable",
//    "verification": "success"}
//
// "biometry": "none" | "touchID" | "faceID" | "opticID"
// "biometryState": "usable" | "notEnrolled" | "lockedOut"
// "verification": "success" | "userCancel" | "authenticationFailed" | "waits"
//   ("waits": the person never answers; the verification waits until the
//   process ends)
//
// Every member is optional (the defaults are the values of
// `SimulatedDevice{}`); other members are refused. No file means a computer
// without password or sensor. The composition root chooses the simulation
// explicitly; it never stands in for the real services on its own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.hpp"
#include "platform/LocalAuthentication.hpp"
#include "platform/Log.hpp"
#include "platform/Paths.hpp"
#include "platform/UserVerifier.hpp"

namespace kavori {

enum class SimulatedDeviceErrorCase { malformed };

class SimulatedDeviceError final
    : public CaseError<SimulatedDeviceError, SimulatedDeviceErrorCase> {
 public:
  explicit SimulatedDeviceError(std::string detail)
      : CaseError(SimulatedDeviceErrorCase::malformed), detail_(std::move(detail)) {}
  static std::string_view caseName(SimulatedDeviceErrorCase) { return "malformed"; }
  std::string description() const override { return Error::description() + ": " + detail_; }

 private:
  std::string detail_;
};

struct SimulatedDevice {
  enum class Biometry { none, touchID, faceID, opticID };
  enum class BiometryState { usable, notEnrolled, lockedOut };
  enum class Verification { success, userCancel, authenticationFailed, waits };

  bool passcode = false;
  Biometry biometry = Biometry::none;
  BiometryState biometryState = BiometryState::usable;
  Verification verification = Verification::success;

  bool operator==(const SimulatedDevice&) const = default;

  // "<data home>/kavori/simulated-device.json"
  static std::filesystem::path defaultFile(const UserDirectories& directories);
  // Nothing when there is no file; throws SimulatedDeviceError when it is not
  // a device as described above.
  static std::optional<SimulatedDevice> read(const std::filesystem::path& file);
  // Writes the file atomically, making its folder when needed.
  void write(const std::filesystem::path& file) const;

  // Where the verifications of the device at `file` note what the person was
  // shown: "<file without its extension>.prompts", one line per question,
  // the prompt's text.
  static std::filesystem::path promptsFile(const std::filesystem::path& file);
  // The lines of that file, in order; none when there is no file.
  static std::vector<std::string> promptsShown(const std::filesystem::path& file);
};

// The policy checks answered by the simulated device. A file that cannot be
// read counts as no file (and is logged).
class SimulatedLAContext final : public LAContext {
 public:
  explicit SimulatedLAContext(const std::filesystem::path& file);

  LAPolicyCheck canEvaluatePolicy(LAPolicy policy) override;
  LABiometryType biometryType() const override;

 private:
  SimulatedDevice device_;
  bool checked_ = false;
};

// Verifications answered by the simulated device: without a password nothing
// can be verified and a key kept only while a password is set cannot be used
// (-5); an access control that accepts biometry only needs
// usable biometry (-6 no sensor, -7 nothing enrolled, -8 locked out); then
// "verification" decides (-2 cancelled, -1 failed). Each question the person
// answers notes the prompt's text (promptsFile).
class SimulatedUserVerifier final : public UserVerifier {
 public:
  explicit SimulatedUserVerifier(std::filesystem::path file);

  void verify(const SecAccessControl& accessControl, const VerificationPrompt& prompt) override;

 private:
  std::filesystem::path file_;
};

}  // namespace kavori
