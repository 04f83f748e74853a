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

void TestUserVerifier::verify(const SecAccessControl&, const VerificationPrompt& prompt) {
  {
    const std::lock_guard lock(mutex_);
    prompts_.push_back(prompt);
  }
  if (refusing_) throw PlatformError("com.apple.LocalAuthentication", -2, "cancelled by the test");
}

std::vector<VerificationPrompt> TestUserVerifier::prompts() const {
  const std::lock_guard lock(mutex_);
  return prompts_;
}

}  // namespace kavori::testing
