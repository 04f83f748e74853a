#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AppFoundation/FailureCase.hpp"
#include "Kavori/AssertionClientData.hpp"
#include "Kavori/SecurityKeyBackEnd.hpp"
#include "Kavori/SystemPasskeySheet.hpp"
#include "ScriptedFido2.hpp"
#include "ScriptedSecurityKeyPrompt.hpp"
#include "platform/SHA256.hpp"
#include "testing/Async.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

using Reply = testing::ScriptedFido2::Reply;

const Bytes challenge = bytesOf("a challenge of the token endpoint");

Bytes authenticatorData() {
  Bytes data(37, 0);
  data[32] = 0x05;  // user present and verified
  return data;
}
// As the library hands it out: a CBOR byte string of 37 bytes.
Bytes wrapped(const Bytes& data) {
  Bytes cbor = {0x58, static_cast<std::uint8_t>(data.size())};
  cbor.insert(cbor.end(), data.begin(), data.end());
  return cbor;
}
Reply signedReply() {
  return {FIDO_OK, {{bytesOf("credential"), wrapped(authenticatorData()), bytesOf("signature")}}};
}
Reply status(int code) {
  return {code, {}};
}

// How a sign-in ended: its assertion, nothing, or the name of its failure.
struct Ending {
  std::optional<SignInAssertion> assertion;
  std::string failure;

  bool cancelled() const { return !assertion && failure.empty(); }
};

class SecurityKeyBackEndTest : public ::testing::Test {
 protected:
  Task<std::optional<SignInAssertion>> start() {
    SystemPasskeySheet* target = &sheet;
    return Task<std::optional<SignInAssertion>>::spawn(
        io.get_executor(), [target] { return target->signIn(challenge); });
  }
  // Runs the sign-in to its end: the key's calls on the pool, the dialog's
  // pauses on virtual time.
  Ending finish(const Task<std::optional<SignInAssertion>>& signIn) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!signIn.isFinished() && std::chrono::steady_clock::now() < deadline) {
      testing::drain(io);
      if (clock->sleeperCount() > 0) {
        clock->advance(SecurityKeyBackEnd::keyPoll);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    Ending ending;
    try {
      ending.assertion = testing::runAsync(io, signIn.value());
    } catch (...) {
      ending.failure = FailureCase(std::current_exception()).name();
    }
    return ending;
  }
  Ending signIn() { return finish(start()); }
  // Runs the sign-in until `reached` holds (real time bounds it only so that
  // a broken test fails instead of hanging).
  bool runUntil(const std::function<bool()>& reached) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!reached()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      testing::drain(io);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  Bytes clientData() const { return assertionClientDataJSON(challenge, "login.example"); }
  Bytes clientDataHash() const {
    const SHA256Digest digest = sha256(clientData());
    return Bytes(digest.begin(), digest.end());
  }
  // Each call's user verification: "key" (the key's own) or the PIN given.
  std::vector<std::string> verifications() const {
    std::vector<std::string> out;
    for (const auto& call : fido->calls()) {
      out.push_back(call.request.keyVerifiesTheUser ? "key" : "pin " + call.pin.value_or("none"));
      EXPECT_EQ(call.request.keyVerifiesTheUser, !call.pin.has_value());
    }
    return out;
  }

  asio::io_context io;
  WorkerPool pool{1};
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  std::shared_ptr<testing::ScriptedFido2> fido = std::make_shared<testing::ScriptedFido2>();
  std::shared_ptr<testing::ScriptedSecurityKeyPrompt> prompt =
      std::make_shared<testing::ScriptedSecurityKeyPrompt>();
  SystemPasskeySheet sheet{"login.example", std::make_shared<SecurityKeyBackEnd>(
                                                [this] { return fido; }, prompt, pool, clock)};
};

TEST_F(SecurityKeyBackEndTest, TheKeyIsAskedForTheAuthDomainOverTheClientDatasHash) {
  fido->replies = {signedReply()};
  const Ending ending = signIn();
  ASSERT_TRUE(ending.assertion) << ending.failure;
  EXPECT_EQ(ending.assertion->credentialId, bytesOf("credential"));
  EXPECT_EQ(ending.assertion->clientDataJSON, clientData());
  EXPECT_EQ(ending.assertion->authenticatorData, authenticatorData());
  EXPECT_EQ(ending.assertion->signature, bytesOf("signature"));

  EXPECT_EQ(fido->opened(), std::vector<std::string>{"/dev/hidraw3"});
  const auto calls = fido->calls();
  ASSERT_EQ(calls.size(), 1u);
  const auto& asked = calls.front().request;
  EXPECT_EQ(asked.relyingParty, "login.example");
  EXPECT_EQ(asked.clientDataHash, clientDataHash());
  EXPECT_EQ(verifications(), std::vector<std::string>{"key"});
  EXPECT_EQ(prompt->shown,
            (std::vector<std::string>{"open login.example touchKey", "show touchKey", "close"}));
}

TEST_F(SecurityKeyBackEndTest, ThePinIsAskedOnlyWhenTheKeyWantsOne) {
  struct Row {
    const char* what;
    bool builtIn;
    bool pinSet;
    std::deque<Reply> replies;
    std::deque<std::string> pins;
    std::vector<std::string> verifications;
    std::vector<std::string> pinQuestions;
  };
  const std::vector<Row> rows = {
      {"its own verification", true, true, {signedReply()}, {}, {"key"}, {}},
      {"a PIN only", false, true, {signedReply()}, {"1234"}, {"pin 1234"}, {"pin"}},
      {"its own verification blocked",
       true,
       true,
       {status(FIDO_ERR_UV_BLOCKED), signedReply()},
       {"1234"},
       {"key", "pin 1234"},
       {"pin"}},
      {"a PIN wanted after all",
       true,
       true,
       {status(FIDO_ERR_PIN_REQUIRED), signedReply()},
       {"1234"},
       {"key", "pin 1234"},
       {"pin"}},
      {"a wrong PIN, then the right one",
       false,
       true,
       {status(FIDO_ERR_PIN_INVALID), signedReply()},
       {"0000", "1234"},
       {"pin 0000", "pin 1234"},
       {"pin", "pin wrong left 7"}},
  };
  for (const auto& row : rows) {
    fido = std::make_shared<testing::ScriptedFido2>();
    fido->builtIn = row.builtIn;
    fido->pinSet = row.pinSet;
    fido->replies = row.replies;
    prompt->shown.clear();
    prompt->pins = row.pins;
    const Ending ending = signIn();
    EXPECT_TRUE(ending.assertion) << row.what << ": " << ending.failure;
    EXPECT_EQ(verifications(), row.verifications) << row.what;
    std::vector<std::string> questions;
    for (const auto& line : prompt->shown) {
      if (line.rfind("pin", 0) == 0) questions.push_back(line);
    }
    EXPECT_EQ(questions, row.pinQuestions) << row.what;
  }
}

TEST_F(SecurityKeyBackEndTest, EachFailureOfTheKeyIsMappedAndShownFirst) {
  struct Row {
    const char* what;
    std::function<void(testing::ScriptedFido2&)> script;
    std::string failure;  // empty: the person's cancel, no failure
  };
  const auto replying = [](Reply reply, bool pinOnly = false) {
    return [reply, pinOnly](testing::ScriptedFido2& f) {
      f.replies = {reply};
      if (pinOnly) f.builtIn = false;
    };
  };
  const std::vector<Row> rows = {
      {"not touched in time", replying(status(FIDO_ERR_USER_ACTION_TIMEOUT)),
       "SecurityKeyError.timedOut"},
      {"the key's own time-out", replying(status(FIDO_ERR_ACTION_TIMEOUT)),
       "SecurityKeyError.timedOut"},
      {"PIN blocked", replying(status(FIDO_ERR_PIN_BLOCKED), true), "SecurityKeyError.pinBlocked"},
      {"three wrong PINs in a row", replying(status(FIDO_ERR_PIN_AUTH_BLOCKED), true),
       "SecurityKeyError.pinAuthBlocked"},
      {"cancelled on the key", replying(status(FIDO_ERR_KEEPALIVE_CANCEL)), ""},
      {"declined on the key", replying(status(FIDO_ERR_OPERATION_DENIED)), ""},
      {"no passkey for the domain", replying(status(FIDO_ERR_NO_CREDENTIALS)),
       "SecurityKeyError.noPasskey"},
      {"its own verification blocked, no PIN",
       [](testing::ScriptedFido2& f) {
         f.pinSet = false;
         f.replies = {status(FIDO_ERR_UV_BLOCKED)};
       },
       "SecurityKeyError.verificationBlocked"},
      {"no way to verify anybody",
       [](testing::ScriptedFido2& f) {
         f.pinSet = false;
         f.builtIn = false;
       },
       "SecurityKeyError.noVerification"},
      {"a transport failure", replying(status(FIDO_ERR_RX)), "SecurityKeyError.keyFailed"},
      {"a key that cannot be opened", [](testing::ScriptedFido2& f) { f.openStatus = FIDO_ERR_RX; },
       "SecurityKeyError.keyFailed"},
      {"no assertion in the answer", replying(Reply{FIDO_OK, {}}),
       "SystemPasskeySheetFailure.incompleteAssertion"},
      {"authenticator data that is no byte string",
       replying(Reply{FIDO_OK, {{bytesOf("credential"), authenticatorData(), bytesOf("sig")}}}),
       "SystemPasskeySheetFailure.incompleteAssertion"},
  };
  for (const auto& row : rows) {
    fido = std::make_shared<testing::ScriptedFido2>();
    fido->pinSet = true;
    prompt->pins = {"1234"};
    prompt->shown.clear();
    row.script(*fido);
    const Ending ending = signIn();
    EXPECT_EQ(ending.assertion, std::nullopt) << row.what;
    EXPECT_EQ(ending.failure, row.failure) << row.what;
    const bool shownFirst = std::find(prompt->shown.begin(), prompt->shown.end(),
                                      "failure " + row.failure.substr(row.failure.find('.') + 1)) !=
                            prompt->shown.end();
    // The key's failures are shown in the dialog; the sheet's own are its
    // caller's to tell.
    if (row.failure.rfind("SecurityKeyError.", 0) == 0) {
      EXPECT_TRUE(shownFirst) << row.what;
    }
    EXPECT_EQ(prompt->shown.back(), "close") << row.what;
  }
}

TEST_F(SecurityKeyBackEndTest, AKeyIsWaitedForAMinuteAndAFailureUntilItIsRead) {
  // One comes in after three seconds.
  fido->keyAnswers = {{}, {}, {}, {"/dev/hidraw5"}};
  fido->replies = {signedReply()};
  const Ending found = signIn();
  EXPECT_TRUE(found.assertion) << found.failure;
  EXPECT_EQ(fido->opened(), std::vector<std::string>{"/dev/hidraw5"});
  EXPECT_EQ(prompt->shown, (std::vector<std::string>{"open login.example touchKey",
                                                     "show insertKey", "show touchKey", "close"}));

  // None comes.
  fido = std::make_shared<testing::ScriptedFido2>();
  fido->keyAnswers = {{}};
  prompt->shown.clear();
  prompt->readFailures = false;
  const TimeInterval since = clock->uptime();
  const auto signIn = start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((prompt->shown.empty() || prompt->shown.back() != "failure noKey") &&
         std::chrono::steady_clock::now() < deadline) {
    testing::drain(io);
    if (clock->sleeperCount() > 0) clock->advance(SecurityKeyBackEnd::keyPoll);
  }
  EXPECT_EQ(clock->uptime() - since, SecurityKeyBackEnd::keyWait);
  EXPECT_EQ(fido->keyLists(), 61);
  testing::drain(io);
  EXPECT_FALSE(signIn.isFinished()) << "the failure went before the person read it";
  prompt->read();
  EXPECT_EQ(finish(signIn).failure, "SecurityKeyError.noKey");
}

TEST_F(SecurityKeyBackEndTest, CancelInTheDialogStopsTheKeyAndIsNoFailure) {
  // While the key waits for a touch.
  fido->replies = {Reply{FIDO_OK, {}, true}};
  auto signIn = start();
  ASSERT_TRUE(runUntil([this] { return fido->waitsForThePerson(); }));
  prompt->cancel();
  EXPECT_TRUE(finish(signIn).cancelled());
  EXPECT_GE(fido->cancels(), 1);
  EXPECT_EQ(prompt->shown.back(), "close");

  // While the PIN is asked, and while no key has come: nothing more is
  // asked of any key.
  for (const bool withKey : {true, false}) {
    fido = std::make_shared<testing::ScriptedFido2>();
    fido->builtIn = false;
    fido->pinSet = true;
    if (!withKey) fido->keyAnswers = {{}};
    signIn = start();
    ASSERT_TRUE(
        runUntil([&] { return withKey ? prompt->asksForPin() : clock->sleeperCount() > 0; }));
    prompt->cancel();
    EXPECT_TRUE(finish(signIn).cancelled()) << withKey;
    EXPECT_TRUE(fido->calls().empty()) << withKey;
  }
}

TEST_F(SecurityKeyBackEndTest, TheCallersCancellationStopsTheKeyAndClosesTheDialog) {
  fido->replies = {Reply{FIDO_OK, {}, true}};
  const auto signIn = start();
  ASSERT_TRUE(runUntil([this] { return fido->waitsForThePerson(); }));
  signIn.cancel();
  EXPECT_EQ(finish(signIn).failure, "CancellationError");
  EXPECT_GE(fido->cancels(), 1);
  EXPECT_EQ(prompt->shown.back(), "close");
  EXPECT_FALSE(sheet.isShowing());
}

TEST(AuthenticatorDataTest, TheDataIsTakenOutOfItsByteStringOnly) {
  const Bytes data = authenticatorData();
  struct Row {
    Bytes cbor;
    std::optional<Bytes> data;
  };
  Bytes twoByteLength = {0x59, 0x00, 0x25};
  twoByteLength.insert(twoByteLength.end(), data.begin(), data.end());
  Bytes longer = wrapped(data);
  longer.push_back(0x00);
  Bytes shorter = wrapped(data);
  shorter.pop_back();
  const std::vector<Row> rows = {
      {wrapped(data), data},
      {twoByteLength, data},
      {{0x43, 'a', 'b', 'c'}, bytesOf("abc")},
      {longer, std::nullopt},
      {shorter, std::nullopt},
      {data, std::nullopt},                         // a bare 0x00 head: an integer
      {{0x78, 0x01, 'a'}, std::nullopt},            // a text string
      {{0x5b, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},  // its length cut short
      {{0x5f}, std::nullopt},                       // indefinite length
      {{}, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(SecurityKeyBackEnd::unwrappedAuthenticatorData(row.cbor), row.data)
        << hexEncode(row.cbor);
  }
}

}  // namespace
}  // namespace kavori
