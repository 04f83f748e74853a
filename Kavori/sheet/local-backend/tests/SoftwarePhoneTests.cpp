#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/Base64URL.hpp"
#include "AppFoundation/FailureCase.hpp"
#include "Kavori/SoftwarePhoneBackEnd.hpp"
#include "Kavori/SoftwarePhoneError.hpp"
#include "Kavori/SystemPasskeySheet.hpp"
#include "testing/Async.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

std::string b64(const std::string& text) {
  return base64URLEncode(bytesOf(text));
}

TEST(SoftwarePhoneTest, ThePhonesAnswerIsReadAsItsByteStrings) {
  struct Row {
    std::string answer;
    std::string read;  // the fields present, or the failure
  };
  const std::string id = "\"credentialId\":\"" + b64("cred") + "\"";
  const std::string data = "\"clientDataJSON\":\"" + b64("{}") + "\"";
  const std::string authenticator = "\"authenticatorData\":\"" + b64("auth") + "\"";
  const std::string signature = "\"signature\":\"" + b64("sig") + "\"";
  const std::vector<Row> rows = {
      {"{" + id + "," + data + "," + authenticator + "," + signature + ",\"userHandle\":\"dQ\"}\n",
       "credential client data authenticator data signature"},
      {"{" + id + "," + data + "," + signature + "}", "credential client data signature"},
      {"{" + id + "," + data + "," + authenticator + "}",
       "credential client data authenticator data"},
      {"{" + data + "," + authenticator + "," + signature + "}", "SoftwarePhoneError.unreadable"},
      {"{" + id + ",\"clientDataJSON\":\"not base64url!\"}", "SoftwarePhoneError.unreadable"},
      {"{" + id + ",\"clientDataJSON\":7}", "SoftwarePhoneError.unreadable"},
      {"phone: cannot read the phone's passkeys", "SoftwarePhoneError.unreadable"},
      {"", "SoftwarePhoneError.unreadable"},
  };
  for (const auto& row : rows) {
    std::string read;
    try {
      const PasskeySheetAssertion assertion = SoftwarePhoneBackEnd::decoded(row.answer);
      EXPECT_EQ(assertion.credentialId, bytesOf("cred"));
      EXPECT_EQ(assertion.rawClientDataJSON, bytesOf("{}"));
      read = "credential client data";
      if (assertion.rawAuthenticatorData) read += " authenticator data";
      if (assertion.signature) read += " signature";
    } catch (...) {
      read = FailureCase(std::current_exception()).name();
    }
    EXPECT_EQ(read, row.read) << row.answer;
  }
}

// A phone program of the test's own: it answers with the arguments it was
// given as its client data, or ends with the status of `exitStatus`.
class FakePhoneTest : public ::testing::Test {
 protected:
  void writePhone(int exitStatus) const {
    std::ofstream(phone) << "const b = (s) => Buffer.from(s).toString('base64url');\n"
                         << "if (" << exitStatus << ") process.exit(" << exitStatus << ");\n"
                         << "console.log(JSON.stringify({credentialId: b('cred'), "
                            "clientDataJSON: b(JSON.stringify(process.argv.slice(2))), "
                            "authenticatorData: b('auth'), signature: b('sig')}));\n";
  }
  std::string signIn(const Bytes& challenge) {
    try {
      const auto assertion = testing::runAsync(io, sheet.signIn(challenge));
      return assertion ? textOf(assertion->clientDataJSON) : "nothing";
    } catch (...) {
      return FailureCase(std::current_exception()).name();
    }
  }

  asio::io_context io;
  WorkerPool pool{1};
  testing::TempDir temp;
  std::filesystem::path phone = temp.path() / "phone.mjs";
  std::filesystem::path state = temp.path() / "state with spaces";
  SystemPasskeySheet sheet{"login.example",
                           std::make_shared<SoftwarePhoneBackEnd>(state, pool, phone)};
};

TEST_F(FakePhoneTest, ThePhoneGetsTheStateAndTheChallengeAsArgumentsAndNoShell) {
  writePhone(0);
  const Bytes challenge = bytesOf("$(touch pwned); `id` \"quoted\" \xff");
  EXPECT_EQ(signIn(challenge), "[\"--state\",\"" + state.string() + "\",\"--challenge\",\"" +
                                   base64URLEncode(challenge) + "\"]");
  EXPECT_FALSE(std::filesystem::exists("pwned"));

  writePhone(3);
  EXPECT_EQ(signIn(challenge), "SoftwarePhoneError.failed");
  std::filesystem::remove(phone);
  EXPECT_EQ(signIn(challenge), "SoftwarePhoneError.failed") << "node ran a phone that is not there";
}

}  // namespace
}  // namespace kavori
