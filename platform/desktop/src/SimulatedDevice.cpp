#include "platform/SimulatedDevice.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>

#include "platform/AtomicFile.hpp"
#include "platform/Paths.hpp"

namespace kavori {
namespace {

template <class E, std::size_t N>
using Names = std::array<std::pair<E, const char*>, N>;

constexpr Names<SimulatedDevice::Biometry, 4> biometryNames{{
    {SimulatedDevice::Biometry::none, "none"},
    {SimulatedDevice::Biometry::touchID, "touchID"},
    {SimulatedDevice::Biometry::faceID, "faceID"},
    {SimulatedDevice::Biometry::opticID, "opticID"},
}};
constexpr Names<SimulatedDevice::BiometryState, 3> stateNames{{
    {SimulatedDevice::BiometryState::usable, "usable"},
    {SimulatedDevice::BiometryState::notEnrolled, "notEnrolled"},
    {SimulatedDevice::BiometryState::lockedOut, "lockedOut"},
}};
constexpr Names<SimulatedDevice::Verification, 4> verificationNames{{
    {SimulatedDevice::Verification::success, "success"},
    {SimulatedDevice::Verification::userCancel, "userCancel"},
    {SimulatedDevice::Verification::authenticationFailed, "authenticationFailed"},
    {SimulatedDevice::Verification::waits, "waits"},
}};

template <class E, std::size_t N>
E parseName(const Names<E, N>& names, const nlohmann::json& value, const char* member) {
  if (value.is_string()) {
    for (const auto& [e, name] : names) {
      if (value.get<std::string>() == name) return e;
    }
  }
  throw SimulatedDeviceError(std::string("\"") + member + "\" is not one of its names");
}

template <class E, std::size_t N>
const char* nameOf(const Names<E, N>& names, E e) {
  for (const auto& [candidate, name] : names) {
    if (candidate == e) return name;
  }
  return "";
}

LABiometryType biometryType(SimulatedDevice::Biometry biometry) {
  switch (biometry) {
    case SimulatedDevice::Biometry::touchID:
      return LABiometryType::touchID;
    case SimulatedDevice::Biometry::faceID:
      return LABiometryType::faceID;
    case SimulatedDevice::Biometry::opticID:
      return LABiometryType::opticID;
    case SimulatedDevice::Biometry::none:
      break;
  }
  return LABiometryType::none;
}

// Why biometry cannot be used now, or nothing when it can.
std::optional<std::int64_t> biometryProblem(const SimulatedDevice& device) {
  if (device.biometry == SimulatedDevice::Biometry::none) return LAError::biometryNotAvailable;
  switch (device.biometryState) {
    case SimulatedDevice::BiometryState::notEnrolled:
      return LAError::biometryNotEnrolled;
    case SimulatedDevice::BiometryState::lockedOut:
      return LAError::biometryLockout;
    case SimulatedDevice::BiometryState::usable:
      break;
  }
  return std::nullopt;
}

// An access control whose constraints all need biometry: a biometry flag
// without a passcode alternative, or joined to the others by "and".
bool acceptsBiometryOnly(const SecAccessControl& accessControl) {
  namespace F = SecAccessControlFlags;
  const auto flags = accessControl.flags();
  const bool biometry = (flags & (F::biometryAny | F::biometryCurrentSet)) != 0;
  const bool alternative = (flags & (F::devicePasscode | F::userPresence)) != 0;
  return biometry && (!alternative || (flags & F::andConstraints) != 0);
}

}  // namespace

std::filesystem::path SimulatedDevice::defaultFile(const UserDirectories& directories) {
  return directories.kavoriData() / "simulated-device.json";
}

std::optional<SimulatedDevice> SimulatedDevice::read(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec) && !ec) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SimulatedDeviceError("cannot open " + file.string());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw SimulatedDeviceError("not a JSON object");

  SimulatedDevice device;
  for (const auto& [member, value] : json.items()) {
    if (member == "passcode") {
      if (!value.is_boolean()) throw SimulatedDeviceError("\"passcode\" is not a Boolean");
      device.passcode = value.get<bool>();
    } else if (member == "biometry") {
      device.biometry = parseName(biometryNames, value, "biometry");
    } else if (member == "biometryState") {
      device.biometryState = parseName(stateNames, value, "biometryState");
    } else if (member == "verification") {
      device.verification = parseName(verificationNames, value, "verification");
    } else {
      throw SimulatedDeviceError("unknown member \"" + member + "\"");
    }
  }
  return device;
}

void SimulatedDevice::write(const std::filesystem::path& file) const {
  const nlohmann::json json = {
      {"passcode", passcode},
      {"biometry", nameOf(biometryNames, biometry)},
      {"biometryState", nameOf(stateNames, biometryState)},
      {"verification", nameOf(verificationNames, verification)},
  };
  if (file.has_parent_path())
    createPrivateDirectory(file.parent_path(), file.parent_path().parent_path());
  // Readers never see half a file.
  replaceFileAtomically(file, json.dump(2) + "\n", 0600);
}

SimulatedLAContext::SimulatedLAContext(const std::filesystem::path& file) {
  try {
    device_ = SimulatedDevice::read(file).value_or(SimulatedDevice{});
  } catch (const std::exception& e) {
    UnifiedLog::logger(platformLogSubsystem, "simulated-device")
        .error("simulated device unreadable, taken as no device lock: {}", {pub(e.what())});
  }
}

LAPolicyCheck SimulatedLAContext::canEvaluatePolicy(LAPolicy policy) {
  checked_ = true;
  if (!device_.passcode) return {false, LAError::object(LAError::passcodeNotSet)};
  if (policy == LAPolicy::deviceOwnerAuthentication) return {true, std::nullopt};
  if (const auto problem = biometryProblem(device_)) return {false, LAError::object(*problem)};
  return {true, std::nullopt};
}

LABiometryType SimulatedLAContext::biometryType() const {
  return checked_ ? kavori::biometryType(device_.biometry) : LABiometryType::none;
}

SimulatedUserVerifier::SimulatedUserVerifier(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path SimulatedDevice::promptsFile(const std::filesystem::path& file) {
  std::filesystem::path prompts = file;
  prompts.replace_extension(".prompts");
  return prompts;
}

std::vector<std::string> SimulatedDevice::promptsShown(const std::filesystem::path& file) {
  std::ifstream in(promptsFile(file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void SimulatedUserVerifier::verify(const SecAccessControl& accessControl,
                                   const VerificationPrompt& prompt) {
  std::optional<SimulatedDevice> device;
  try {
    device = SimulatedDevice::read(file_);
  } catch (const SimulatedDeviceError& e) {
    throw PlatformError(LAError::domain, LAError::passcodeNotSet, e.description());
  }
  const bool passcode = device && device->passcode;
  // A key kept only while a password is set is gone without one.
  const bool needsPasscode =
      accessControl.requiresUserVerification() ||
      accessControl.protection() == KeychainAccessibility::whenPasscodeSetThisDeviceOnly;
  if (!passcode) {
    if (needsPasscode) throw PlatformError(LAError::domain, LAError::passcodeNotSet);
    return;
  }
  if (!accessControl.requiresUserVerification()) return;
  if (acceptsBiometryOnly(accessControl)) {
    if (const auto problem = biometryProblem(*device))
      throw PlatformError(LAError::domain, *problem);
  }
  // The person is asked: what they were shown is noted before they answer.
  std::ofstream(SimulatedDevice::promptsFile(file_), std::ios::app) << prompt.text() << "\n";
  switch (device->verification) {
    case SimulatedDevice::Verification::success:
      return;
    case SimulatedDevice::Verification::userCancel:
      throw PlatformError(LAError::domain, LAError::userCancel);
    case SimulatedDevice::Verification::authenticationFailed:
      break;
    case SimulatedDevice::Verification::waits: {
      // Nothing ever wakes it: the thread waits as long as the process runs.
      std::mutex mutex;
      std::condition_variable never;
      std::unique_lock lock(mutex);
      never.wait(lock, [] { return false; });
    }
  }
  throw PlatformError(LAError::domain, LAError::authenticationFailed);
}

}  // namespace kavori
