#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DeviceMasterKey.hpp"
#include "platform/SecureEnclave.hpp"
#include "platform/UserVerifier.hpp"

namespace kavori::testing {

// A device master key that a test sets: 32 bytes of `fill`, changed to stand
// for another device (or for lost keys), or refusing like a keeper that does
// not answer.
class TestDeviceMasterKey final : public DeviceMasterKey {
 public:
  explicit TestDeviceMasterKey(std::uint8_t fill = 0x11) : fill_(fill) {}

  MasterKey masterKey() override;

  // From now on the key is another one: what was sealed before does not open.
  void becomeAnotherDevice(std::uint8_t fill) { fill_ = fill; }
  // While refusing, masterKey() throws MasterKeyKeeperError (notAnswering).
  void refuse(bool refusing) { refusing_ = refusing; }

 private:
  std::atomic<std::uint8_t> fill_;
  std::atomic<bool> refusing_ = false;
};

// A person who confirms every key use, or refuses (LocalAuthentication's
// user cancel, -2); it records what it was asked.
class TestUserVerifier final : public UserVerifier {
 public:
  void verify(const SecAccessControl& accessControl, const VerificationPrompt& prompt) override;

  void refuse(bool refusing) { refusing_ = refusing; }
  // The prompts shown, one per request, in order.
  std::vector<VerificationPrompt> prompts() const;

 private:
  std::atomic<bool> refusing_ = false;
  mutable std::mutex mutex_;
  std::vector<VerificationPrompt> prompts_;
};

// A Secure Enclave over those two doubles.
struct TestSecureEnclave {
  std::shared_ptr<TestDeviceMasterKey> masterKey = std::make_shared<TestDeviceMasterKey>();
  std::shared_ptr<TestUserVerifier> verifier = std::make_shared<TestUserVerifier>();
  std::shared_ptr<const SecureEnclave> enclave =
      std::make_shared<SecureEnclave>(masterKey, verifier);
};

}  // namespace kavori::testing
