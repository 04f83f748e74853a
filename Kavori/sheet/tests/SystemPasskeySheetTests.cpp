#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/FailureCase.hpp"
#include "Kavori/ASAuthorizationError.hpp"
#include "Kavori/AssertionClientData.hpp"
#include "Kavori/SystemPasskeySheet.hpp"
#include "Kavori/SystemPasskeySheetFailure.hpp"
#include "testing/Async.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/ScriptedAnswers.hpp"

namespace kavori {
namespace {

using Failure = SystemPasskeySheetFailureCase;

PasskeySheetAssertion complete() {
  return {bytesOf("credential"), bytesOf("{\"type\":\"webauthn.get\"}"), Bytes(37, 0x05),
          bytesOf("signature")};
}

// A back end whose answers the test scripts, each held until it lets it go.
class ScriptedBackEnd final : public PasskeySheetBackEnd {
 public:
  asio::awaitable<PasskeySheetAssertion> assertion(PasskeyAssertionRequest request) override {
    requests.push_back(request);
    co_await calls.pass();
    co_return answers.answer(request);
  }

  testing::ScriptedAnswers<PasskeySheetAssertion, PasskeyAssertionRequest> answers{
      [](const PasskeyAssertionRequest&) { return complete(); }};
  std::vector<PasskeyAssertionRequest> requests;
  testing::HeldCalls calls;
};

class SystemPasskeySheetTest : public ::testing::Test {
 protected:
  // Starts a sign-in as a task of its own.
  Task<std::optional<SignInAssertion>> start(const std::string& challenge) {
    SystemPasskeySheet* target = &sheet;
    return Task<std::optional<SignInAssertion>>::spawn(
        io.get_executor(), [target, challenge] { return target->signIn(bytesOf(challenge)); });
  }
  void drain() { testing::drain(io); }
  template <class T>
  T valueOf(const Task<T>& task) {
    return testing::runAsync(io, task.value());
  }

  asio::io_context io;
  std::shared_ptr<ScriptedBackEnd> backEnd = std::make_shared<ScriptedBackEnd>();
  SystemPasskeySheet sheet{"login.example", backEnd};
};

// How a sign-in ended: its assertion, nothing, or the name of its failure.
struct Ending {
  std::optional<SignInAssertion> assertion;
  std::string failure;  // empty: none
};

TEST_F(SystemPasskeySheetTest, EachAnswerOfTheBackEndEndsTheSignInItsOwnWay) {
  PasskeySheetAssertion noData = complete();
  noData.rawAuthenticatorData.reset();
  PasskeySheetAssertion noSignature = complete();
  noSignature.signature.reset();
  struct Row {
    const char* what;
    std::function<void(ScriptedBackEnd&)> script;
    Ending ending;
  };
  const SignInAssertion signed_{bytesOf("credential"), bytesOf("{\"type\":\"webauthn.get\"}"),
                                Bytes(37, 0x05), bytesOf("signature")};
  const std::vector<Row> rows = {
      {"an assertion", [](ScriptedBackEnd&) {}, {signed_, ""}},
      {"the person's cancel",
       [](ScriptedBackEnd& b) {
         b.answers.queueFailure(ASAuthorizationError::error(ASAuthorizationError::canceled));
       },
       {std::nullopt, ""}},
      {"1001 of another domain",
       [](ScriptedBackEnd& b) {
         b.answers.queueFailure(PlatformError("NSCocoaErrorDomain", 1001));
       },
       {std::nullopt, "NSCocoaErrorDomain.1001"}},
      {"another code of the authorization domain",
       [](ScriptedBackEnd& b) {
         b.answers.queueFailure(ASAuthorizationError::error(ASAuthorizationError::failed));
       },
       {std::nullopt, "ASAuthorizationError.1004"}},
      {"no authenticator data",
       [noData](ScriptedBackEnd& b) { b.answers.queueValue(noData); },
       {std::nullopt, "SystemPasskeySheetFailure.incompleteAssertion"}},
      {"no signature",
       [noSignature](ScriptedBackEnd& b) { b.answers.queueValue(noSignature); },
       {std::nullopt, "SystemPasskeySheetFailure.incompleteAssertion"}},
  };
  for (const auto& row : rows) {
    row.script(*backEnd);
    const auto signIn = start("challenge");
    Ending ending;
    try {
      ending.assertion = valueOf(signIn);
    } catch (...) {
      ending.failure = FailureCase(std::current_exception()).name();
    }
    EXPECT_EQ(ending.assertion, row.ending.assertion) << row.what;
    EXPECT_EQ(ending.failure, row.ending.failure) << row.what;
    // Whatever the end, the sheet is idle again: the next sign-in is taken.
    EXPECT_FALSE(sheet.isShowing()) << row.what;
  }
  // Each was asked for the auth domain with the challenge as it came.
  ASSERT_EQ(backEnd->requests.size(), rows.size());
  EXPECT_EQ(backEnd->requests.back().relyingParty, "login.example");
  EXPECT_EQ(backEnd->requests.back().challenge, bytesOf("challenge"));
}

TEST_F(SystemPasskeySheetTest, ASecondSignInWhileOneShowsFailsAndTheFirstStillCompletes) {
  backEnd->calls.hold = true;
  const auto first = start("first");
  drain();
  ASSERT_TRUE(sheet.isShowing());
  const auto second = start("second");
  drain();
  ASSERT_TRUE(second.isFinished());
  try {
    valueOf(second);
    ADD_FAILURE() << "the second sign-in was taken";
  } catch (const SystemPasskeySheetFailure& failure) {
    EXPECT_EQ(failure.kind(), Failure::alreadyShowing);
  }
  EXPECT_EQ(backEnd->requests.size(), 1u) << "the second reached the back end";

  backEnd->calls.releaseAll();
  EXPECT_TRUE(valueOf(first).has_value());
  EXPECT_FALSE(sheet.isShowing());

  // Cancelled, then asked again: the next one is taken.
  backEnd->calls.hold = false;
  backEnd->answers.queueFailure(ASAuthorizationError::error(ASAuthorizationError::canceled));
  EXPECT_EQ(valueOf(start("third")), std::nullopt);
  EXPECT_TRUE(valueOf(start("fourth")).has_value());
}

TEST_F(SystemPasskeySheetTest, ACancelledSignInLeavesTheSheetIdle) {
  backEnd->calls.hold = true;
  backEnd->calls.cancellable = true;
  const auto signIn = start("challenge");
  drain();
  signIn.cancel();
  drain();
  EXPECT_THROW(valueOf(signIn), CancellationError);
  EXPECT_FALSE(sheet.isShowing());
}

TEST(AssertionClientDataTest, TheClientDataIsTheSystemSheetsByteForByte) {
  // 32 bytes whose base64url uses both of its own characters and would end
  // in padding.
  Bytes challenge;
  for (int i = 0; i < 32; ++i) challenge.push_back(static_cast<std::uint8_t>(0xfb + i * 7));
  EXPECT_EQ(textOf(assertionClientDataJSON(challenge, "login.kavori.example")),
            "{\"type\":\"webauthn.get\","
            "\"challenge\":\"-wIJEBceJSwzOkFIT1ZdZGtyeYCHjpWco6qxuL_GzdQ\","
            "\"origin\":\"https://login.kavori.example\",\"crossOrigin\":false}");
}

}  // namespace
}  // namespace kavori
