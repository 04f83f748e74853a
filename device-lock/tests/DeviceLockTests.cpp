#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <ostream>
#include <stdexcept>
#include <vector>

#include "device-lock/LAContextAuthenticator.hpp"
#include "device-lock/PasscodeOnlyAccessControl.hpp"
#include "platform/SimulatedDevice.hpp"
#include "testing/Async.hpp"
#include "testing/ScriptedLAContext.hpp"
#include "testing/TempDir.hpp"

namespace kavori {

void PrintTo(const DeviceLock& lock, std::ostream* out) {
  const auto kind = lock.isPresent() ? lock.biometric() : lock.sensor();
  *out << (lock.isPresent() ? "present(" : "missing(")
       << (kind ? std::to_string(static_cast<int>(*kind)) : "nothing") << ")";
}

namespace {

using testing::ScriptedLAContext;
using testing::ScriptedLAContexts;

constexpr auto touchID = BiometricKind::touchID;
constexpr auto faceID = BiometricKind::faceID;
constexpr auto opticID = BiometricKind::opticID;
constexpr std::optional<BiometricKind> nothing;

LAPolicyCheck yes() {
  return {true, std::nullopt};
}
LAPolicyCheck no() {
  return {false, std::nullopt};
}
LAPolicyCheck noBecause(std::int64_t code, const char* domain = LAError::domain) {
  return {false, ErrorObject{domain, code}};
}
LABiometryType type(std::int64_t raw) {
  return static_cast<LABiometryType>(raw);
}

class DeviceLockTest : public ::testing::Test {
 protected:
  DeviceLock deviceLock(LocalAuthenticator& authenticator) {
    return testing::runAsync(io, authenticator.deviceLock());
  }

  asio::io_context io;
  WorkerPool pool{2};
};

TEST_F(DeviceLockTest, TheDecisionOverBothPolicyChecksAndTheSensor) {
  struct Row {
    LAPolicyCheck biometrics;
    std::int64_t biometryType;
    LAPolicyCheck owner;
    DeviceLock expected;
  };
  const std::vector<Row> rows = {
      {yes(), 1, yes(), DeviceLock::present(touchID)},
      {yes(), 2, yes(), DeviceLock::present(faceID)},
      {yes(), 4, yes(), DeviceLock::present(opticID)},
      // Biometry not usable: the sensor's kind does not matter.
      {noBecause(LAError::biometryNotEnrolled), 1, yes(), DeviceLock::present(nothing)},
      {noBecause(LAError::biometryNotAvailable), 2, yes(), DeviceLock::present(nothing)},
      {no(), 1, yes(), DeviceLock::present(nothing)},
      // Locked out after failed attempts still counts as usable...
      {noBecause(LAError::biometryLockout), 1, yes(), DeviceLock::present(touchID)},
      // ...but only as the local-authentication error of that code.
      {noBecause(LAError::biometryLockout, "NSOSStatusErrorDomain"), 1, yes(),
       DeviceLock::present(nothing)},
      // No password: the sensor is reported whatever the biometry check said.
      {yes(), 1, no(), DeviceLock::missing(touchID)},
      {noBecause(LAError::passcodeNotSet), 1, noBecause(LAError::passcodeNotSet),
       DeviceLock::missing(touchID)},
      {noBecause(LAError::biometryLockout), 4, no(), DeviceLock::missing(opticID)},
      {no(), 0, no(), DeviceLock::missing(nothing)},
      // Values that name no known sensor.
      {yes(), 3, yes(), DeviceLock::present(nothing)},
      {yes(), 5, yes(), DeviceLock::present(nothing)},
      {yes(), 3, no(), DeviceLock::missing(nothing)},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    // The double reports its sensor only after a policy check, so reading
    // the type too early would show up here as "nothing".
    ScriptedLAContexts contexts({row.biometrics, row.owner, type(row.biometryType)});
    LAContextAuthenticator authenticator(contexts.factory(), pool);
    EXPECT_EQ(deviceLock(authenticator), row.expected) << "row " << i;
  }
}

TEST_F(DeviceLockTest, EveryCheckAsksAFreshContextSoAChangeShowsAtOnce) {
  ScriptedLAContexts contexts({yes(), yes(), LABiometryType::touchID});
  LAContextAuthenticator authenticator(contexts.factory(), pool);
  EXPECT_EQ(deviceLock(authenticator), DeviceLock::present(touchID));

  contexts.setScript({noBecause(LAError::passcodeNotSet), no(), LABiometryType::touchID});
  EXPECT_EQ(deviceLock(authenticator), DeviceLock::missing(touchID));

  // Several tasks at once: each gets its own context and the same answer.
  std::vector<Task<DeviceLock>> tasks;
  for (int i = 0; i < 3; ++i) {
    tasks.push_back(
        Task<DeviceLock>::spawn(io.get_executor(), [&]() { return authenticator.deviceLock(); }));
  }
  for (auto& task : tasks)
    EXPECT_EQ(testing::runAsync(io, task.value()), DeviceLock::missing(touchID));
  EXPECT_EQ(contexts.made(), 5);
}

TEST_F(DeviceLockTest, AContextThatCannotBeMadeVerifiesNobody) {
  LAContextAuthenticator throwing(
      []() -> std::unique_ptr<LAContext> { throw std::runtime_error("no"); }, pool);
  EXPECT_EQ(deviceLock(throwing), DeviceLock::missing(nothing));
  LAContextAuthenticator empty([] { return std::unique_ptr<LAContext>(); }, pool);
  EXPECT_EQ(deviceLock(empty), DeviceLock::missing(nothing));
}

TEST_F(DeviceLockTest, TheSimulatedDeviceAnswersThroughTheSameDecision) {
  testing::TempDir temp;
  const auto file = temp.path() / "simulated-device.json";
  LAContextAuthenticator authenticator(
      [file] { return std::make_unique<SimulatedLAContext>(file); }, pool);
  EXPECT_EQ(deviceLock(authenticator), DeviceLock::missing(nothing));  // no file yet

  using B = SimulatedDevice::Biometry;
  using S = SimulatedDevice::BiometryState;
  SimulatedDevice{true, B::touchID, S::lockedOut}.write(file);
  EXPECT_EQ(deviceLock(authenticator), DeviceLock::present(touchID));
  SimulatedDevice{true, B::faceID, S::notEnrolled}.write(file);
  EXPECT_EQ(deviceLock(authenticator), DeviceLock::present(nothing));
  SimulatedDevice{false, B::touchID, S::usable}.write(file);
  EXPECT_EQ(deviceLock(authenticator), DeviceLock::missing(touchID));
}

TEST(PasscodeOnlyAccessControlTest, AsksForThePasswordAloneAndOnlyWhileOneIsSet) {
  const auto control = PasscodeOnlyAccessControl::make();
  EXPECT_EQ(control.protection(), KeychainAccessibility::whenPasscodeSetThisDeviceOnly);
  EXPECT_EQ(control.flags(), 16u);
  EXPECT_TRUE(control.requiresUserVerification());
}

}  // namespace
}  // namespace kavori
