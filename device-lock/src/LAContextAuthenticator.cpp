#include "device-lock/LAContextAuthenticator.hpp"

namespace kavori {
namespace {

std::optional<BiometricKind> biometricKind(LABiometryType type) {
  switch (type) {
    case LABiometryType::touchID:
      return BiometricKind::touchID;
    case LABiometryType::faceID:
      return BiometricKind::faceID;
    case LABiometryType::opticID:
      return BiometricKind::opticID;
    case LABiometryType::none:
      break;
  }
  return std::nullopt;
}

bool isLockout(const std::optional<ErrorObject>& error) {
  return error && error->domain == LAError::domain && error->code == LAError::biometryLockout;
}

}  // namespace

LAContextAuthenticator::LAContextAuthenticator(LAContextFactory context, WorkerPool& pool)
    : context(std::move(context)), pool_(pool) {}

DeviceLock LAContextAuthenticator::decide(LAContext& context) {
  const auto biometrics =
      context.canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics);
  // Read after a policy check: the context knows its sensor only then.
  const auto kind = biometricKind(context.biometryType());
  const bool owner = context.canEvaluatePolicy(LAPolicy::deviceOwnerAuthentication).canEvaluate;
  if (!owner) return DeviceLock::missing(kind);
  // A sensor locked out after failed attempts unlocks again with the password.
  if (biometrics.canEvaluate || isLockout(biometrics.error)) return DeviceLock::present(kind);
  return DeviceLock::present(std::nullopt);
}

asio::awaitable<DeviceLock> LAContextAuthenticator::deviceLock() {
  auto check = [factory = context]() -> DeviceLock {
    // A context that cannot be made, or fails, verifies nobody.
    try {
      const auto fresh = factory();
      if (fresh) return decide(*fresh);
    } catch (const std::exception&) {
    }
    return DeviceLock::missing(std::nullopt);
  };
  co_return co_await pool_.run(std::move(check));
}

}  // namespace kavori
