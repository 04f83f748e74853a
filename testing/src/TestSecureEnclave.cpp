#include "testing/TestSecureEnclave.hpp"

#include "platform/Error.hpp"

namespace kavori::testing {

MasterKey TestDeviceMasterKey::masterKey() {
  if (refusing_) {
    throw MasterKeyKeeperError(MasterKeyKeeperErrorCase::notAnswering, "refused by the test");
  }
  const Bytes bytes(MasterKey::size, fill_.load());
  return *MasterKey::fromBytes(bytes);
}

void TestUserVerifier::verify(const SecAccessControl&, std::string_view reason) {
  {
    const std::lock_guard lock(mutex_);
    reasons_.emplace_back(reason);
  }
  if (refusing_) throw PlatformError("com.apple.LocalAuthentication", -2, "cancelled by the test");
}

std::vector<std::string> TestUserVerifier::reasons() const {
  const std::lock_guard lock(mutex_);
  return reasons_;
}

}  // namespace kavori::testing
