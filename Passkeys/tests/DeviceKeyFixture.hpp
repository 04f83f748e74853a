#pragma once

#include <gtest/gtest.h>
#include <openssl/ecdsa.h>
#include <asio/io_context.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Passkeys/SecureEnclaveDeviceKeyStore.hpp"
#include "device-lock/DeviceConfirmation.hpp"
#include "platform/Async.hpp"
#include "platform/Keychain.hpp"
#include "platform/Random.hpp"
#include "testing/Async.hpp"
#include "testing/ES256Oracle.hpp"
#include "testing/ScriptedUserVerifier.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestSecureEnclave.hpp"

namespace kavori::testing {

inline constexpr const char* accessGroup = "TEAMID1234.group.org.kavori";
inline constexpr const char* signingReason = "Sign in with your passkey";

// Whether `der` is an ES256 signature of `message` by the key of the 77-byte
// COSE key `cose`, checked with OpenSSL alone.
inline bool derSignatureVerifies(ByteView cose, ByteView der, ByteView message) {
  if (cose.size() != 77 || der.empty() || der[0] != 0x30) return false;
  const unsigned char* cursor = der.data();
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
  if (!parsed) return false;
  const bool whole = cursor == der.data() + der.size();
  std::array<std::uint8_t, 64> raw{};
  BN_bn2binpad(ECDSA_SIG_get0_r(parsed), raw.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(parsed), raw.data() + 32, 32);
  ECDSA_SIG_free(parsed);
  return whole && es256Verifies(cose.subspan(10, 32), cose.subspan(45, 32), raw, message);
}

// What a helper that waited for a refusal hands back when none came, after
// its failed expectation: a failure that no caller takes for a refusal, so
// the test fails where it checks instead of the whole program ending on an
// empty pointer.
inline std::exception_ptr noRefusal() {
  return std::make_exception_ptr(std::logic_error("nothing was refused"));
}

// The failure as an error of type E, or nothing when it is another.
template <class E>
std::optional<E> errorOf(const std::exception_ptr& failure) {
  if (!failure) return std::nullopt;
  try {
    std::rethrow_exception(failure);
  } catch (const E& error) {
    return error;
  } catch (...) {
  }
  return std::nullopt;
}

inline Bytes fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A real keychain database in a temporary folder, a Secure Enclave sealing
// under a test master key, and a scripted person at the prompt.
class DeviceKeyFixture : public ::testing::Test {
 public:
  std::filesystem::path keychainDirectory() const { return temp.path() / "kavori"; }

  SecureEnclaveDeviceKeyStore makeStore(std::optional<std::string> group = accessGroup) {
    auto confirm = [this]() -> asio::awaitable<DeviceConfirmation> {
      ++confirmationsAsked;
      co_return confirmation;
    };
    return SecureEnclaveDeviceKeyStore(std::move(group), signingReason, std::move(confirm),
                                       KeychainItemAPI::over(keychain), platform());
  }
  DeviceKeyPlatform platform() { return DeviceKeyPlatform{device.enclave, person, &workers}; }

  template <class T>
  T run(asio::awaitable<T> awaitable) {
    return runAsync(io, std::move(awaitable));
  }

  TempDir temp;
  std::shared_ptr<Keychain> keychain = std::make_shared<Keychain>(
      keychainDirectory(),
      std::vector<std::shared_ptr<MasterKeyKeeper>>{
          std::make_shared<FileMasterKeyKeeper>(Keychain::keyFilePath(keychainDirectory()))},
      std::make_shared<SystemRandom>());
  TestSecureEnclave device;
  std::shared_ptr<ScriptedUserVerifier> person = std::make_shared<ScriptedUserVerifier>();
  DeviceConfirmation confirmation = DeviceConfirmation::biometricOrPasscode;
  int confirmationsAsked = 0;
  asio::io_context io;
  WorkerPool workers{2};
};

}  // namespace kavori::testing
