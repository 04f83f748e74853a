#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <QTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/FailureCase.hpp"
#include "Kavori/QuickSecurityKeyPrompt.hpp"
#include "Kavori/SecurityKeyBackEnd.hpp"
#include "Kavori/SystemPasskeySheet.hpp"
#include "Kavori/testing/QuickWindows.hpp"
#include "ScriptedFido2.hpp"
#include "testing/Async.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {
namespace {

[[maybe_unused]] ::testing::Environment* const quick =
    ::testing::AddGlobalTestEnvironment(new testing::QuickApplication);

const std::filesystem::path screens = KAVORI_SCREENSHOTS;

using Reply = testing::ScriptedFido2::Reply;

// The sign-in through the dialog itself, on the offscreen platform: the
// person's clicks and keys in the window, the key's answers scripted.
class SecurityKeyDialogTest : public ::testing::Test {
 protected:
  SecurityKeyDialogTest() { testing::QuickApplication::useDarkPalette(false); }

  void start() {
    SystemPasskeySheet* target = &sheet;
    signIn = Task<std::optional<SignInAssertion>>::spawn(
        io.get_executor(), [target] { return target->signIn(bytesOf("challenge")); });
  }
  QQuickWindow* window() const { return prompt->window(); }
  std::string step() const {
    return window() ? window()->property("step").toString().toStdString() : "";
  }
  bool reach(const std::string& wanted) {
    return testing::runUntil(io,
                             [&] { return window() && window()->isVisible() && step() == wanted; });
  }
  // The window as it is now, light and dark.
  void shoot(const std::string& name) {
    for (const bool dark : {false, true}) {
      testing::QuickApplication::useDarkPalette(dark);
      testing::saveScreen(window(), screens, name + (dark ? "-dark" : "-light"));
    }
    testing::QuickApplication::useDarkPalette(false);
  }
  void typePin(const char* pin) {
    QQuickItem* field = testing::item(window(), "pinField");
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    for (const char* c = pin; *c != '\0'; ++c) QTest::keyClick(window(), *c);
  }
  // How the sign-in ended: nothing, or the name of its failure.
  std::string ending() {
    if (!testing::runUntil(io, [&] { return signIn.isFinished(); })) return "still running";
    try {
      const auto assertion = testing::runAsync(io, signIn.value());
      return assertion ? "an assertion" : "nothing";
    } catch (...) {
      return FailureCase(std::current_exception()).name();
    }
  }

  asio::io_context io;
  WorkerPool pool{1};
  std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(io);
  std::shared_ptr<testing::ScriptedFido2> fido = std::make_shared<testing::ScriptedFido2>();
  std::shared_ptr<QuickSecurityKeyPrompt> prompt =
      std::make_shared<QuickSecurityKeyPrompt>(testing::bridgeTo(io));
  SystemPasskeySheet sheet{
      "login.kavori.example",
      std::make_shared<SecurityKeyBackEnd>([this] { return fido; }, prompt, pool, clock)};
  Task<std::optional<SignInAssertion>> signIn;
};

TEST_F(SecurityKeyDialogTest, TheDialogSaysWhatToDoTakesThePinAndCancels) {
  fido->builtIn = false;
  fido->pinSet = true;
  fido->keyAnswers = {{}, {"/dev/hidraw3"}};
  fido->replies = {Reply{FIDO_ERR_PIN_INVALID, {}}, Reply{FIDO_OK, {}, true}};
  start();

  ASSERT_TRUE(reach("insertKey"));
  shoot("security-key-insert");
  clock->advance(SecurityKeyBackEnd::keyPoll);

  ASSERT_TRUE(reach("pin"));
  EXPECT_FALSE(testing::item(window(), "continue")->isEnabled()) << "nothing typed yet";
  shoot("security-key-pin");
  typePin("1234");
  testing::click(window(), "continue");

  ASSERT_TRUE(testing::runUntil(io, [&] { return window()->property("wrongPin").toBool(); }));
  ASSERT_TRUE(reach("pin"));
  EXPECT_EQ(testing::item(window(), "pinField")->property("text").toString(), "")
      << "the PIN stayed in the field";
  shoot("security-key-wrong-pin");
  typePin("2468");
  QTest::keyClick(window(), Qt::Key_Return);

  ASSERT_TRUE(testing::runUntil(io, [&] { return fido->waitsForThePerson(); }));
  ASSERT_TRUE(reach("touchKey"));
  shoot("security-key-touch");
  testing::click(window(), "cancel");

  EXPECT_EQ(ending(), "nothing");
  EXPECT_GE(fido->cancels(), 1);
  const auto calls = fido->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].pin, "1234");
  EXPECT_EQ(calls[1].pin, "2468");
  EXPECT_TRUE(testing::runUntil(io, [&] { return window() == nullptr; })) << "the dialog stayed";
}

TEST_F(SecurityKeyDialogTest, AFailureStaysUntilItIsRead) {
  fido->replies = {Reply{FIDO_ERR_USER_ACTION_TIMEOUT, {}}};
  start();
  ASSERT_TRUE(reach("failure"));
  shoot("security-key-failure");
  testing::drain(io);
  EXPECT_FALSE(signIn.isFinished());
  testing::click(window(), "ok");
  EXPECT_EQ(ending(), "SecurityKeyError.timedOut");
}

TEST_F(SecurityKeyDialogTest, ClosingTheDialogIsTheCancel) {
  fido->replies = {Reply{FIDO_OK, {}, true}};
  start();
  ASSERT_TRUE(testing::runUntil(io, [&] { return fido->waitsForThePerson(); }));
  ASSERT_TRUE(reach("touchKey"));
  window()->close();
  EXPECT_EQ(ending(), "nothing");
  EXPECT_GE(fido->cancels(), 1);
}

}  // namespace
}  // namespace kavori
