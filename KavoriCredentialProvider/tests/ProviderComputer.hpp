#pragma once

// A computer set up as the app leaves it, for runs of the built provider
// program: its state written through the project's own stores into a
// temporary home, and one run of the program on one request. The end-to-end
// tests and the cold-start benchmark share it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/Configuration.hpp"
#include "Passkeys/AppGroupUserDefaultsPasskeyIdentityStore.hpp"
#include "Passkeys/SecureEnclaveDeviceKeyStore.hpp"
#include "auth/SessionStore.hpp"
#include "keychain/ServiceScopedKeychainStore.hpp"
#include "keychain/SharedKeychainAccessGroup.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/Keychain.hpp"
#include "platform/SimulatedDevice.hpp"
#include "testing/Async.hpp"
#include "testing/TempDir.hpp"

namespace kavori::testing {

struct ProgramRun {
  std::string output;
  int status = -1;
  // From just before the program was started until its first frame was read
  // whole; zero when none came.
  std::chrono::nanoseconds answered{0};
};

// Whether `output` begins with one whole length-prefixed frame.
inline bool holdsAFrame(const std::string& output) {
  if (output.size() < 4) return false;
  std::uint32_t length = 0;
  std::memcpy(&length, output.data(), 4);
  return output.size() - 4 >= length;
}

// When a run's input ends. A caller keeps it open until it has its answer:
// the program takes the input's end while its request is open for the
// caller going away.
enum class InputEnds {
  // Once the answer has come (or the output ended without one).
  afterAnswer,
  // Right after the input was written: the caller had no more to say.
  afterWriting,
  // When the test calls closeInput().
  byTheTest,
};

// A run of `program` under way: its input written, its output still to
// read. `closed` lists standard descriptors the program starts without.
class StartedProgram {
 public:
  StartedProgram(const std::filesystem::path& program, const std::string& input,
                 InputEnds ends = InputEnds::afterAnswer, std::vector<int> closed = {})
      : started_(std::chrono::steady_clock::now()), ends_(ends) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      for (const int descriptor : closed) ::close(descriptor);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t wrote = ::write(input_, input.data() + done, input.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    if (ends_ == InputEnds::afterWriting) closeInput();
  }
  ~StartedProgram() {
    if (output_ >= 0) finish();
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t pid() const { return pid_; }

  // The caller goes away (or has said all it will).
  void closeInput() {
    if (input_ >= 0) ::close(std::exchange(input_, -1));
  }

  // Reads everything the program writes and waits for its end. Real time
  // only bounds a broken run: a program silent that long is killed.
  ProgramRun finish() {
    ProgramRun run;
    char buffer[4096];
    pollfd watch{output_, POLLIN, 0};
    for (;;) {
      if (::poll(&watch, 1, 30000) <= 0) {
        ::kill(pid_, SIGKILL);
        break;
      }
      const ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got <= 0) break;
      run.output.append(buffer, static_cast<std::size_t>(got));
      if (run.answered.count() == 0 && holdsAFrame(run.output)) {
        run.answered = std::chrono::steady_clock::now() - started_;
        if (ends_ == InputEnds::afterAnswer) closeInput();
      }
    }
    closeInput();
    ::close(output_);
    output_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
  }

 private:
  std::chrono::steady_clock::time_point started_;
  InputEnds ends_;
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

// Starts `program`, writes `input`, reads everything it writes; the input
// ends as `ends` says.
inline ProgramRun runProgram(const std::filesystem::path& program, const std::string& input,
                             InputEnds ends = InputEnds::afterAnswer) {
  return StartedProgram(program, input, ends).finish();
}

// The app's state for the provider built at `program`: a session in the
// keychain, the rows of that session in the app group and one device key per
// row; the simulated device has a password and confirms at once. The home
// of this process (and so of the programs it starts) is a temporary one.
struct ProviderComputer {
  static constexpr const char* rpId = "login.example.com";

  explicit ProviderComputer(const std::filesystem::path& program) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("HOME", temp.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (temp.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
    const UserDirectories directories = UserDirectories::fromEnvironment();
    const DirectoryBundle bundle(program.parent_path().parent_path().parent_path());
    const Configuration configuration =
        Configuration::read(bundle, [](const std::string& m) { throw std::runtime_error(m); });
    accessGroup = SharedKeychainAccessGroup::keychainAccessGroup(configuration.appGroup, bundle);
    keychain = Keychain::forUser(directories.kavoriData(), std::make_shared<SystemRandom>());
    deviceFile = SimulatedDevice::defaultFile(directories);
    device(SimulatedDevice::Verification::success);
    const auto verifier = std::make_shared<SimulatedUserVerifier>(deviceFile);
    enclave = std::make_shared<SecureEnclave>(keychain, verifier);
    sessions = std::make_shared<SessionStore>(
        std::make_shared<ServiceScopedKeychainStore>("org.kavori.app", accessGroup,
                                                     KeychainItemAPI::over(keychain), workers),
        enclave);
    keys = std::make_shared<SecureEnclaveDeviceKeyStore>(
        accessGroup, "Sign in with your passkey",
        []() -> asio::awaitable<DeviceConfirmation> {
          co_return DeviceConfirmation::biometricOrPasscode;
        },
        KeychainItemAPI::over(keychain), DeviceKeyPlatform{enclave, verifier, &workers});
    rows = std::make_shared<AppGroupUserDefaultsPasskeyIdentityStore>(
        std::make_shared<FileUserDefaults>(directories.kavoriConfig(), configuration.appGroup),
        workers);
    personFile = directories.kavoriData() / "test-person.json";
    container = directories.appGroupContainer(configuration.appGroup);
  }

  void device(SimulatedDevice::Verification verification) const {
    SimulatedDevice simulated;
    simulated.passcode = true;
    simulated.verification = verification;
    simulated.write(deviceFile);
  }

  void signIn() {
    const SessionKey key = SessionKey::mint(false);
    thumbprint = key.thumbprint();
    runAsync(io,
             sessions->save(Session("access", "refresh", Date{1e9}, "person-1", key, Date{7e8})));
  }

  // One Orbadge passkey for the relying party; gives its COSE key.
  Bytes passkey(std::uint8_t n, const std::string& organization) {
    const Bytes credentialId(32, n);
    const std::string id = base64URLEncode(credentialId);
    Bytes cose = runAsync(io, keys->createKey(id));
    stored.session = thumbprint;
    stored.credentials.push_back(PasskeyRow{.orbadgeId = "ob-" + std::to_string(n),
                                            .credentialId = id,
                                            .userHandle = base64URLEncode(Bytes(16, n)),
                                            .rpId = rpId,
                                            .organizationName = organization,
                                            .holderName = "Ada Lovelace",
                                            .jobTitle = "Engineer",
                                            .email = "ada@" + std::to_string(n) + ".example"});
    runAsync(io, rows->replaceAll(stored));
    return cose;
  }

  void person(const std::string& script) const { std::ofstream(personFile) << script; }

  TempDir temp;
  asio::io_context io;
  WorkerPool workers{2};
  std::string accessGroup;
  std::shared_ptr<Keychain> keychain;
  std::filesystem::path deviceFile;
  std::filesystem::path personFile;
  // The app group's container, where the assertion lock lies.
  std::filesystem::path container;
  std::shared_ptr<const SecureEnclave> enclave;
  std::shared_ptr<SessionStore> sessions;
  std::shared_ptr<SecureEnclaveDeviceKeyStore> keys;
  std::shared_ptr<AppGroupUserDefaultsPasskeyIdentityStore> rows;
  PasskeyRows stored;
  std::string thumbprint;
};

}  // namespace kavori::testing
