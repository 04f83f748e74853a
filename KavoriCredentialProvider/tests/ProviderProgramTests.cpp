// The built program end to end, with no server: a computer's state written
// through the project's own stores into a temporary home, one request on the
// program's standard input, its one answer read back.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "KavoriCredentialProvider/ProviderFrames.hpp"
#include "ProviderComputer.hpp"
#include "platform/LockFile.hpp"
#include "platform/SHA256.hpp"
#include "platform/SimulatedDevice.hpp"
#include "testing/ES256Oracle.hpp"
#include "testing/HostileFiles.hpp"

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

using Run = testing::ProgramRun;

Run runProgram(const std::string& input,
               testing::InputEnds ends = testing::InputEnds::afterAnswer) {
  return testing::runProgram(program, input, ends);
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

struct Computer : testing::ProviderComputer {
  Computer() : ProviderComputer(program) {}
  void person(const json& script) const { ProviderComputer::person(script.dump()); }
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
  // With one match no screen is shown: the confirmation itself names the site.
  EXPECT_EQ(SimulatedDevice::promptsShown(computer.deviceFile),
            std::vector<std::string>{"Sign in with your passkey: login.example.com"});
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
  struct Case {
    const char* name;
    std::function<void(Computer&)> arrange;
    std::vector<Bytes> allowed;
    const char* reason;
    int code;
  };
  const auto signedInWith = [](int passkeys) {
    return [passkeys](Computer& computer) {
      computer.signIn();
      for (int n = 1; n <= passkeys; ++n) computer.passkey(n, n == 1 ? "Acme" : "Globex");
    };
  };
  const std::vector<Case> cases = {
      {"signed out: the person closes the screen", [](Computer&) {}, {}, "userCanceled", 1},
      {"no passkey for the site",
       signedInWith(1),
       {Bytes(32, 9)},
       "credentialIdentityNotFound",
       101},
      {"the person cancels the choice", signedInWith(2), {}, "userCanceled", 1},
      {"the person cancels the verification",
       [signedInWith](Computer& computer) {
         signedInWith(1)(computer);
         computer.device(SimulatedDevice::Verification::userCancel);
       },
       {},
       "userCanceled",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Computer computer;
    c.arrange(computer);
    expectCancelled(answerOf(runProgram(frame(listRequest(c.allowed)))), c.reason, c.code);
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
    const json answer = answerOf(runProgram(input, testing::InputEnds::afterWriting));
    expectCancelled(answer, "failed", 0);
    EXPECT_TRUE(answer["message"].is_string());
  }
  // A hash that is no digest ends failed as well, and the message names it.
  json shortHash = listRequest();
  shortHash["requestParameters"]["clientDataHash"] = base64URLEncode(Bytes(31, 7));
  const json answer = answerOf(runProgram(frame(shortHash)));
  expectCancelled(answer, "failed", 0);
  EXPECT_NE(answer.value("message", "").find("requestParameters.clientDataHash"), std::string::npos)
      << answer.dump();
}

// Waits (in real time, at most `patience`) until the program holds the
// assertion lock: its request is open.
bool holdsTheLock(const std::filesystem::path& container) {
  const LockFile lock(container / "assertion.lock");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(lock.path()) && lock.isLockedElsewhere()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::uintmax_t sizeOr0(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  return ec ? 0 : size;
}

// A descriptor the program starts without would be taken by the first file
// it opens: the assertion lock took standard output, and the signed answer
// went into it.
TEST(ProviderProgram, AnswersOnlyOnItsOwnOutputWhateverDescriptorsItStartsWithout) {
  struct Row {
    const char* what;
    std::vector<int> closed;
    int status;
    bool answers;
  };
  const Row rows[] = {
      {"no output: nothing to answer on", {STDOUT_FILENO}, 1, false},
      {"no output and no error output", {STDOUT_FILENO, STDERR_FILENO}, 1, false},
      {"no error output: the log goes nowhere", {STDERR_FILENO}, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Computer computer;
    computer.signIn();
    computer.passkey(1, "Acme");
    const testing::ProgramRun run =
        testing::StartedProgram(program, frame(listRequest()), testing::InputEnds::afterAnswer,
                                row.closed)
            .finish();
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(testing::holdsAFrame(run.output), row.answers);
    EXPECT_EQ(sizeOr0(computer.container / "assertion.lock"), 0u) << "the lock file was written";
  }
  {
    SCOPED_TRACE("no input: no request");
    Computer computer;
    const testing::ProgramRun run =
        testing::StartedProgram(program, "", testing::InputEnds::afterAnswer, {STDIN_FILENO})
            .finish();
    expectCancelled(answerOf(run), "failed", 0);
  }
}

// The caller closing its end of the input while the request waits for the
// person is the sheet going away: the request ends as the person cancelling
// it, and the program does not wait for the person.
TEST(ProviderProgram, ACallerThatGoesAwayEndsTheRequestAndTheProgram) {
  {
    SCOPED_TRACE("the confirmation waits (the person never answers it)");
    Computer computer;
    computer.signIn();
    computer.passkey(1, "Acme");
    computer.device(SimulatedDevice::Verification::waits);
    testing::StartedProgram started(program, frame(listRequest()), testing::InputEnds::byTheTest);
    ASSERT_TRUE(holdsTheLock(computer.container));
    started.closeInput();
    expectCancelled(answerOf(started.finish()), "userCanceled", 1);
  }
  {
    SCOPED_TRACE("a screen waits (signed out, the person presses nothing)");
    Computer computer;
    computer.person({{"press", "nothing"}});
    testing::StartedProgram started(program, frame(listRequest()), testing::InputEnds::byTheTest);
    ASSERT_TRUE(holdsTheLock(computer.container));
    started.closeInput();
    expectCancelled(answerOf(started.finish()), "userCanceled", 1);
  }
}

// A caller that sends part of a frame and keeps the input open is not
// waited for: five seconds after the first byte the request ends.
TEST(ProviderProgram, AFrameCutShortWithItsInputLeftOpenEndsFailed) {
  Computer computer;
  const std::string whole = frame(listRequest());
  const json answer = answerOf(testing::runProgram(program, whole.substr(0, 40)));
  expectCancelled(answer, "failed", 0);
  EXPECT_NE(answer.value("message", "").find("within 5 seconds"), std::string::npos)
      << answer.dump();
}

// A FIFO where the rows' suite or the keychain's key file should be held the
// program in its opening for ever; each now reads as unreadable, and the
// request is answered.
TEST(ProviderProgram, AFIFOWhereAFileOfOursShouldBeHoldsNothing) {
  {
    SCOPED_TRACE("the app group's suite: no rows, so no passkey");
    Computer computer;
    computer.signIn();
    computer.passkey(1, "Acme");
    const std::filesystem::path suite = computer.temp.path() / "config" / "kavori" /
                                        (computer.container.filename().string() + ".plist");
    std::filesystem::remove(suite);
    testing::plantFIFO(suite);
    expectCancelled(answerOf(runProgram(frame(listRequest()))), "credentialIdentityNotFound", 101);
  }
  {
    SCOPED_TRACE("the keychain's key file: no session can be read");
    Computer computer;
    computer.signIn();
    computer.passkey(1, "Acme");
    const std::filesystem::path key = computer.temp.path() / "data" / "kavori" / "keychain.key";
    std::filesystem::remove(key);
    testing::plantFIFO(key);
    const json answer = answerOf(runProgram(frame(listRequest())));
    EXPECT_EQ(answer["end"], "cancelled") << answer.dump();
  }
}

}  // namespace
}  // namespace kavori
