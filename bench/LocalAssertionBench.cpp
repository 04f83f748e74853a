// One local passkey assertion end to end beside its floor, one raw P-256
// signature of the same 69 bytes with a key already loaded, and the stages of
// the assertion one by one, to show where its time goes:
//
//   rows read        the app group's suite file parsed, the rows decoded
//   key lookup       the key item read from the keychain database, unsealed
//   verification     the person's answer through the local-authentication
//                    context: answering at once, and through the simulated
//                    device, which reads its file at every answer
//   unseal           the enclave key rebuilt from its blob
//   sign + DER       ECDSA over the 69 bytes, in DER form
//   worker hop       a job handed to the worker pool and back, beside a bare
//                    cross-thread round trip to threads that sleep
//
// The rows read and the key lookup are measured with their hop to the worker
// pool and without it ("InPlace"). The assertion reads the rows, then the key
// item, then has the verified signature made, each on the worker pool, with
// the core run as the extension runs it (`runCore`). The person answers at
// once; the session is held throughout. The same assertion through the
// simulated device shows what reading its file adds.
#include <benchmark/benchmark.h>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/NoDiagnostics.hpp"
#include "Passkeys/AppGroupUserDefaultsPasskeyIdentityStore.hpp"
#include "Passkeys/LocalPasskeyAssertion.hpp"
#include "Passkeys/SecureEnclaveAccessControl.hpp"
#include "Passkeys/SecureEnclaveDeviceKeyStore.hpp"
#include "RawP256Sign.hpp"
#include "passkey-crypto/AssertionAuthenticatorData.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/JSONDecoding.hpp"
#include "platform/Keychain.hpp"
#include "platform/LAAuthenticationContext.hpp"
#include "platform/SimulatedDevice.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

constexpr const char* rpId = "login.example.com";
constexpr const char* session = "6b0cbbcf5c3e1e4d7a1cfb9a4c3f0c1d2e3f4a5b6c7";
const Bytes clientDataHash(32, 0xA5);

template <class T>
T await(asio::io_context& io, const WorkerPool& workers, asio::awaitable<T> awaitable) {
  std::optional<ResumeValue<T>> result;
  std::exception_ptr failure;
  auto entry = [&result, awaitable = std::move(awaitable)]() mutable -> asio::awaitable<void> {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(awaitable);
      result.emplace();
    } else {
      result.emplace(co_await std::move(awaitable));
    }
  };
  asio::co_spawn(io, std::move(entry), [&failure](std::exception_ptr e) { failure = e; });
  io.restart();
  runCore(io, workers);
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// A person who confirms every use of a key at once, without the simulated
// device's file.
class ConfirmingAtOnce final : public UserVerifier {
 public:
  void verify(const SecAccessControl&, const VerificationPrompt&) override {}
};

std::shared_ptr<UserVerifier> confirming(bool throughTheSimulatedDevice,
                                         const std::filesystem::path& deviceFile) {
  if (throughTheSimulatedDevice) return std::make_shared<SimulatedUserVerifier>(deviceFile);
  return std::make_shared<ConfirmingAtOnce>();
}

// A computer as both programs see it: a keychain database with one device
// passkey key among others, the app group's rows, a person who confirms at
// once, directly or through the simulated device.
struct Computer {
  explicit Computer(bool throughTheSimulatedDevice = false)
      : verifier(confirming(throughTheSimulatedDevice, deviceFile)) {
    SimulatedDevice device;
    device.passcode = true;
    device.write(deviceFile);

    PasskeyRows stored{session, {}};
    for (std::uint8_t i = 1; i <= 4; ++i) {
      const std::string id = base64URLEncode(Bytes(32, i));
      stored.credentials.push_back(PasskeyRow{.orbadgeId = "ob-" + std::to_string(i),
                                              .credentialId = id,
                                              .userHandle = base64URLEncode(Bytes(16, i)),
                                              .rpId = i == 1 ? rpId : "other.example",
                                              .organizationName = "Acme Corporation",
                                              .holderName = "Ada Lovelace",
                                              .jobTitle = "Engineer",
                                              .email = "ada@acme.example",
                                              .brandColor = "#0A84FF"});
      await(io, workers, keys->createKey(id));
    }
    await(io, workers, rows->replaceAll(stored));
    credential = stored.credentials.front().signing();
  }

  testing::TempDir temp;
  std::filesystem::path deviceFile = temp.path() / "simulated-device.json";
  asio::io_context io;
  WorkerPool workers{2};
  std::shared_ptr<Keychain> keychain = std::make_shared<Keychain>(
      temp.path() / "kavori",
      std::vector<std::shared_ptr<MasterKeyKeeper>>{
          std::make_shared<FileMasterKeyKeeper>(Keychain::keyFilePath(temp.path() / "kavori"))},
      std::make_shared<SystemRandom>());
  std::shared_ptr<UserVerifier> verifier;
  std::shared_ptr<const SecureEnclave> enclave =
      std::make_shared<SecureEnclave>(keychain, verifier);
  std::shared_ptr<SecureEnclaveDeviceKeyStore> keys = std::make_shared<SecureEnclaveDeviceKeyStore>(
      "TEAMID1234.group.org.kavori", "Sign in with your passkey",
      []() -> asio::awaitable<DeviceConfirmation> {
        co_return DeviceConfirmation::biometricOrPasscode;
      },
      KeychainItemAPI::over(keychain), DeviceKeyPlatform{enclave, verifier, &workers});
  std::shared_ptr<AppGroupUserDefaultsPasskeyIdentityStore> rows =
      std::make_shared<AppGroupUserDefaultsPasskeyIdentityStore>(
          std::make_shared<FileUserDefaults>(temp.path() / "config", "group.org.kavori"), workers);
  LocalPasskeyAssertion local{DevicePasskeyCredentials::onAMac(
      rows, keys, std::make_shared<NoDiagnostics>(),
      []() -> asio::awaitable<std::optional<std::string>> { co_return std::string(session); })};
  SigningCredential credential;
};

Bytes dataToSign() {
  return AssertionAuthenticatorData::dataToSign(rpId, clientDataHash).dataToSign;
}

void AssertionRawP256SignFloor(benchmark::State& state) {
  bench::rawP256Signatures(state, dataToSign());
}
BENCHMARK(AssertionRawP256SignFloor);

void assertions(benchmark::State& state, bool throughTheSimulatedDevice) {
  Computer computer(throughTheSimulatedDevice);
  const std::string hash = base64URLEncode(clientDataHash);
  for (auto _ : state) {
    PasskeyAssertion made =
        await(computer.io, computer.workers, computer.local.assertion(computer.credential, hash));
    benchmark::DoNotOptimize(made.signature.data());
  }
}

void LocalAssertion(benchmark::State& state) {
  assertions(state, false);
}
BENCHMARK(LocalAssertion);

void LocalAssertionThroughTheSimulatedDevice(benchmark::State& state) {
  assertions(state, true);
}
BENCHMARK(LocalAssertionThroughTheSimulatedDevice);

void StageRowsRead(benchmark::State& state) {
  Computer computer;
  for (auto _ : state) {
    PasskeyRows rows = await(computer.io, computer.workers, computer.rows->read());
    benchmark::DoNotOptimize(rows.credentials.data());
  }
}
BENCHMARK(StageRowsRead);

// The same work without the hop to the worker pool: the suite file parsed and
// the rows decoded on the calling thread.
void StageRowsReadInPlace(benchmark::State& state) {
  Computer computer;
  const FileUserDefaults defaults(computer.temp.path() / "config", "group.org.kavori");
  for (auto _ : state) {
    const std::optional<Bytes> data = defaults.data(AppGroupUserDefaultsPasskeyIdentityStore::key);
    PasskeyRows rows = PasskeyRows::fromJSON(JSONDecoding::parse(*data));
    benchmark::DoNotOptimize(rows.credentials.data());
  }
}
BENCHMARK(StageRowsReadInPlace);

void StageKeyLookup(benchmark::State& state) {
  Computer computer;
  for (auto _ : state) {
    auto signer = await(computer.io, computer.workers,
                        computer.keys->signer(computer.credential.credentialId));
    benchmark::DoNotOptimize(signer.get());
  }
}
BENCHMARK(StageKeyLookup);

// The key item's read from the database and its unsealing, on the calling
// thread.
void StageKeyLookupInPlace(benchmark::State& state) {
  Computer computer;
  KeychainQuery query;
  query.service = SecureEnclaveDeviceKeyStore::service;
  query.accessGroup = "TEAMID1234.group.org.kavori";
  query.account = computer.credential.credentialId;
  for (auto _ : state) {
    std::optional<Bytes> blob;
    if (computer.keychain->copyMatching(query, &blob) != errSecSuccess)
      state.SkipWithError("no item");
    benchmark::DoNotOptimize(blob);
  }
}
BENCHMARK(StageKeyLookupInPlace);

void verifications(benchmark::State& state, bool throughTheSimulatedDevice) {
  Computer computer(throughTheSimulatedDevice);
  const SecAccessControl control = SecureEnclaveAccessControl::biometryCurrentSetOrDevicePasscode();
  for (auto _ : state) {
    LAAuthenticationContext context(computer.verifier);
    context.evaluateAccessControl(control, LAAccessControlOperation::useKeySign,
                                  VerificationPrompt{"Sign in"});
    benchmark::DoNotOptimize(context.isEvaluated());
  }
}

void StageVerification(benchmark::State& state) {
  verifications(state, false);
}
BENCHMARK(StageVerification);

void StageVerificationThroughTheSimulatedDevice(benchmark::State& state) {
  verifications(state, true);
}
BENCHMARK(StageVerificationThroughTheSimulatedDevice);

void StageUnseal(benchmark::State& state) {
  Computer computer;
  const auto signer =
      await(computer.io, computer.workers, computer.keys->signer(computer.credential.credentialId));
  const Bytes blob = dynamic_cast<const SecureEnclaveDeviceKeySigner&>(*signer).keyRepresentation();
  for (auto _ : state) {
    const SecureEnclaveP256SigningKey key = computer.enclave->p256SigningKey(blob);
    benchmark::DoNotOptimize(&key);
  }
}
BENCHMARK(StageUnseal);

void StageSignAndDER(benchmark::State& state) {
  Computer computer;
  const auto signer =
      await(computer.io, computer.workers, computer.keys->signer(computer.credential.credentialId));
  const Bytes blob = dynamic_cast<const SecureEnclaveDeviceKeySigner&>(*signer).keyRepresentation();
  auto context = std::make_shared<LAAuthenticationContext>(computer.verifier);
  context->evaluateAccessControl(SecureEnclaveAccessControl::biometryCurrentSetOrDevicePasscode(),
                                 LAAccessControlOperation::useKeySign,
                                 VerificationPrompt{"Sign in"});
  const SecureEnclaveP256SigningKey key =
      computer.enclave->p256SigningKey(blob, VerificationPrompt{"Sign in"}, context);
  const Bytes data = dataToSign();
  for (auto _ : state) {
    Bytes der = derRepresentation(key.signature(data));
    benchmark::DoNotOptimize(der.data());
  }
}
BENCHMARK(StageSignAndDER);

void StageWorkerHop(benchmark::State& state) {
  asio::io_context io;
  WorkerPool workers{2};
  for (auto _ : state) {
    const int value = await(io, workers, workers.run([] { return 1; }));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(StageWorkerHop);

// What a hop costs on this machine when the threads on both sides sleep: a
// bare handler posted to asio's thread pool that posts one back, two thread
// wake-ups and nothing else.
void StageWorkerHopToThreadsAsleep(benchmark::State& state) {
  asio::io_context io;
  asio::thread_pool pool(2);
  for (auto _ : state) {
    asio::post(pool, [&io] { asio::post(io, [] {}); });
    const auto busy = asio::make_work_guard(io);
    io.restart();
    io.run_one();
  }
  pool.join();
}
BENCHMARK(StageWorkerHopToThreadsAsleep);

}  // namespace
}  // namespace kavori
