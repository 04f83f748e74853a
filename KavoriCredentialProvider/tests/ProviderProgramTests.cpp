// The built program end to end, with no server: a computer's state written
// through the project's own stores into a temporary home, one request on the
// program's standard input, its one answer read back.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <asio/io_context.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/Configuration.hpp"
#include "KavoriCredentialProvider/ProviderFrames.hpp"
#include "Passkeys/AppGroupUserDefaultsPasskeyIdentityStore.hpp"
#include "Passkeys/SecureEnclaveDeviceKeyStore.hpp"
#include "auth/SessionStore.hpp"
#include "keychain/ServiceScopedKeychainStore.hpp"
#include "keychain/SharedKeychainAccessGroup.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/Keychain.hpp"
#include "platform/SHA256.hpp"
#include "platform/SimulatedDevice.hpp"
#include "testing/Async.hpp"
#include "testing/ES256Oracle.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using nlohmann::json;

const std::filesystem::path program = KAVORI_PROVIDER_UNDER_TEST;
constexpr const char* rpId = "login.example.com";
const Bytes clientDataHash = [] {
  Bytes hash(32);
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(i * 7);
  return hash;
}();

struct Run {
  std::string output;
  int status = -1;
};

// Starts the program, writes `input` and ends its input, reads everything
// it writes. Real time only bounds a broken run.
Run runProgram(const std::string& input) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  std::size_t done = 0;
  while (done < input.size()) {
    const ssize_t wrote = ::write(in[1], input.data() + done, input.size() - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  ::close(in[1]);
  Run run;
  char buffer[4096];
  pollfd watch{out[0], POLLIN, 0};
  while (::poll(&watch, 1, 30000) > 0) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The one answer of a run: its frame decoded, and nothing after it.
json answerOf(const Run& run) {
  EXPECT_EQ(run.status, 0);
  if (run.output.size() < 4) {
    ADD_FAILURE() << "no answer";
    return json();
  }
  std::uint32_t length = 0;
  std::memcpy(&length, run.output.data(), 4);
  EXPECT_EQ(run.output.size(), 4 + length) << "exactly one frame";
  return json::parse(run.output.substr(4, length));
}

std::string frame(const json& request) {
  return ProviderFrames::encode(request.dump());
}

json listRequest(const std::vector<Bytes>& allowed = {}) {
  json ids = json::array();
  for (const Bytes& id : allowed) ids.push_back(base64URLEncode(id));
  return {{"request", "passkeyCredentialList"},
          {"requestParameters",
           {{"relyingPartyIdentifier", rpId},
            {"clientDataHash", base64URLEncode(clientDataHash)},
            {"allowedCredentials", ids}}}};
}

// A computer set up as the app leaves it: a session in the keychain, the
// rows of that session in the app group and one device key per row; the
// simulated device has a password and confirms at once.
struct Computer {
  Computer() {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("HOME", temp.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (temp.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
    const UserDirectories directories = UserDirectories::fromEnvironment();
    const DirectoryBundle bundle(program.parent_path().parent_path().parent_path());
    const Configuration configuration =
        Configuration::read(bundle, [](const std::string& m) { throw std::runtime_error(m); });
    const std::string accessGroup =
        SharedKeychainAccessGroup::keychainAccessGroup(configuration.appGroup, bundle);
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
    testing::runAsync(
        io, sessions->save(Session("access", "refresh", Date{1e9}, "person-1", key, Date{7e8})));
  }

  // One Orbadge passkey for the relying party; gives its COSE key.
  Bytes passkey(std::uint8_t n, const std::string& organization) {
    const Bytes credentialId(32, n);
    const std::string id = base64URLEncode(credentialId);
    Bytes cose = testing::runAsync(io, keys->createKey(id));
    stored.session = thumbprint;
    stored.credentials.push_back(PasskeyRow{.orbadgeId = "ob-" + std::to_string(n),
                                            .credentialId = id,
                                            .userHandle = base64URLEncode(Bytes(16, n)),
                                            .rpId = rpId,
                                            .organizationName = organization,
                                            .holderName = "Ada Lovelace",
                                            .jobTitle = "Engineer",
                                            .email = "ada@" + std::to_string(n) + ".example"});
    testing::runAsync(io, rows->replaceAll(stored));
    return cose;
  }

  void person(const json& script) const { std::ofstream(personFile) << script.dump(); }

  testing::TempDir temp;
  asio::io_context io;
  WorkerPool workers{2};
  std::shared_ptr<Keychain> keychain;
  std::filesystem::path deviceFile;
  std::filesystem::path personFile;
  std::shared_ptr<const SecureEnclave> enclave;
  std::shared_ptr<SessionStore> sessions;
  std::shared_ptr<SecureEnclaveDeviceKeyStore> keys;
  std::shared_ptr<AppGroupUserDefaultsPasskeyIdentityStore> rows;
  PasskeyRows stored;
  std::string thumbprint;
};

// The public point of a 77-byte COSE EC2 key: x after "-2: bstr(32)", y
// after "-3: bstr(32)".
std::pair<Bytes, Bytes> coordinates(const Bytes& cose) {
  EXPECT_EQ(cose.size(), 77u);
  const auto at = [&cose](std::uint8_t label) {
    for (std::size_t i = 0; i + 35 <= cose.size(); ++i) {
      if (cose[i] == label && cose[i + 1] == 0x58 && cose[i + 2] == 0x20) {
        return Bytes(cose.begin() + static_cast<std::ptrdiff_t>(i) + 3,
                     cose.begin() + static_cast<std::ptrdiff_t>(i) + 35);
      }
    }
    return Bytes();
  };
  return {at(0x21), at(0x22)};
}

// DER ECDSA to raw r || s.
Bytes rawSignature(const Bytes& der) {
  const unsigned char* p = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  if (!sig) return {};
  Bytes raw(64);
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw.data() + 32, 32);
  ECDSA_SIG_free(sig);
  return raw;
}

Bytes decoded(const json& value) {
  return base64URLDecode(value.get<std::string>()).value();
}

void expectSignedBy(const json& answer, const Bytes& cose, std::uint8_t n) {
  ASSERT_EQ(answer["end"], "completed") << answer.dump();
  const json& credential = answer["credential"];
  EXPECT_EQ(decoded(credential["credentialID"]), Bytes(32, n));
  EXPECT_EQ(decoded(credential["userHandle"]), Bytes(16, n));
  EXPECT_EQ(credential["relyingParty"], rpId);
  EXPECT_EQ(decoded(credential["clientDataHash"]), clientDataHash);
  const Bytes authenticatorData = decoded(credential["authenticatorData"]);
  ASSERT_EQ(authenticatorData.size(), 37u);
  const SHA256Digest rpIdHash = sha256(bytesOf(rpId));
  EXPECT_EQ(Bytes(authenticatorData.begin(), authenticatorData.begin() + 32),
            Bytes(rpIdHash.begin(), rpIdHash.end()));
  EXPECT_EQ(authenticatorData[32], 0x1D);
  EXPECT_EQ(Bytes(authenticatorData.begin() + 33, authenticatorData.end()), Bytes(4, 0));
  Bytes signed_ = authenticatorData;
  signed_.insert(signed_.end(), clientDataHash.begin(), clientDataHash.end());
  const auto [x, y] = coordinates(cose);
  EXPECT_TRUE(
      testing::es256Verifies(x, y, rawSignature(decoded(credential["signature"])), signed_));
}

void expectCancelled(const json& answer, const char* reason, int code) {
  EXPECT_EQ(answer["end"], "cancelled") << answer.dump();
  EXPECT_EQ(answer["reason"], reason) << answer.dump();
  EXPECT_EQ(answer["error"], (json{{"domain", "ASExtensionErrorDomain"}, {"code", code}}));
}

TEST(ProviderProgram, SignsTheOneMatchWithTheStoredKey) {
  Computer computer;
  computer.signIn();
  const Bytes cose = computer.passkey(1, "Acme");
  expectSignedBy(answerOf(runProgram(frame(listRequest()))), cose, 1);
}

TEST(ProviderProgram, SignsAPickedIdentity) {
  Computer computer;
  computer.signIn();
  computer.passkey(1, "Acme");
  const Bytes cose = computer.passkey(2, "Globex");
  const json request = {{"request", "provideCredential"},
                        {"clientDataHash", base64URLEncode(clientDataHash)},
                        {"credentialIdentity",
                         {{"type", "passkey"},
                          {"relyingPartyIdentifier", rpId},
                          {"credentialID", base64URLEncode(Bytes(32, 2))},
                          {"userHandle", base64URLEncode(Bytes(16, 2))},
                          {"recordIdentifier", "ob-2"}}}};
  expectSignedBy(answerOf(runProgram(frame(request))), cose, 2);
}

TEST(ProviderProgram, TwoMatchesAreSignedWithThePersonsChoice) {
  Computer computer;
  computer.signIn();
  computer.passkey(1, "Acme");
  const Bytes second = computer.passkey(2, "Globex");
  computer.person({{"choose", 1}});
  expectSignedBy(answerOf(runProgram(frame(listRequest()))), second, 2);
}

TEST(ProviderProgram, EndsWithoutASignatureAsThePlatformExpects) {
  {
    SCOPED_TRACE("signed out: the person closes the screen");
    Computer computer;
    expectCancelled(answerOf(runProgram(frame(listRequest()))), "userCanceled", 1);
  }
  {
    SCOPED_TRACE("no passkey for the site");
    Computer computer;
    computer.signIn();
    computer.passkey(1, "Acme");
    expectCancelled(answerOf(runProgram(frame(listRequest({Bytes(32, 9)})))),
                    "credentialIdentityNotFound", 101);
  }
  {
    SCOPED_TRACE("the person cancels the choice");
    Computer computer;
    computer.signIn();
    computer.passkey(1, "Acme");
    computer.passkey(2, "Globex");
    expectCancelled(answerOf(runProgram(frame(listRequest()))), "userCanceled", 1);
  }
  {
    SCOPED_TRACE("the person cancels the verification");
    Computer computer;
    computer.signIn();
    computer.passkey(1, "Acme");
    computer.device(SimulatedDevice::Verification::userCancel);
    expectCancelled(answerOf(runProgram(frame(listRequest()))), "userCanceled", 1);
  }
}

TEST(ProviderProgram, RefusesWhatItDoesNotServe) {
  Computer computer;
  computer.signIn();
  computer.passkey(1, "Acme");
  expectCancelled(answerOf(runProgram(frame({{"request", "provideWithoutUserInteraction"}}))),
                  "userInteractionRequired", 100);
  expectCancelled(answerOf(runProgram(frame({{"request", "passkeyRegistration"}}))), "failed", 0);
  expectCancelled(answerOf(runProgram(frame({{"request", "credentialList"}}))), "failed", 0);
  EXPECT_EQ(answerOf(runProgram(frame({{"request", "configuration"}}))),
            json({{"end", "configurationCompleted"}}));
}

TEST(ProviderProgram, AnswersInputThatIsNoRequestWithAFailedEnd) {
  Computer computer;
  std::string oversized(4, '\xff');
  const std::string inputs[] = {"",
                                std::string("\x10\x00", 2),
                                ProviderFrames::encode("{}").substr(0, 5),
                                oversized,
                                ProviderFrames::encode("not json"),
                                ProviderFrames::encode(R"({"request":"passkeyCredentialList"})")};
  for (const std::string& input : inputs) {
    const json answer = answerOf(runProgram(input));
    expectCancelled(answer, "failed", 0);
    EXPECT_TRUE(answer["message"].is_string());
  }
}

}  // namespace
}  // namespace kavori
