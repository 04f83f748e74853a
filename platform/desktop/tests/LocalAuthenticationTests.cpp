#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "FakeSystemBus.hpp"
#include "platform/PolkitUserVerifier.hpp"
#include "platform/SimulatedDevice.hpp"
#include "platform/SystemLAContext.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

using testing::DesktopScript;

// What a context answers, in one comparable value.
struct Answers {
  bool owner = false;
  bool biometrics = false;
  std::optional<std::int64_t> biometricsCode;
  LABiometryType type = LABiometryType::none;
  bool operator==(const Answers&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answers& a) {
  return out << "{owner " << a.owner << ", biometrics " << a.biometrics << " code "
             << (a.biometricsCode ? std::to_string(*a.biometricsCode) : "-") << ", type "
             << static_cast<std::int64_t>(a.type) << "}";
}

// Asks in the order the device-lock check does: biometrics, type, owner.
Answers ask(LAContext& context) {
  Answers answers;
  const auto biometrics =
      context.canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics);
  answers.biometrics = biometrics.canEvaluate;
  if (biometrics.error) {
    EXPECT_EQ(biometrics.error->domain, LAError::domain);
    answers.biometricsCode = biometrics.error->code;
  }
  answers.type = context.biometryType();
  answers.owner = context.canEvaluatePolicy(LAPolicy::deviceOwnerAuthentication).canEvaluate;
  return answers;
}

// The code of the local-authentication error that `verify` throws, or
// nothing when it verified.
template <class Verify>
std::optional<std::int64_t> verificationCode(Verify verify) {
  try {
    verify();
    return std::nullopt;
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.errorObject()->domain, LAError::domain);
    return e.errorObject()->code;
  }
}

const SecAccessControl passcodeOnly = SecAccessControl::create(
    KeychainAccessibility::whenPasscodeSetThisDeviceOnly, SecAccessControlFlags::devicePasscode);
const SecAccessControl biometryOnly = SecAccessControl::create(
    KeychainAccessibility::afterFirstUnlockThisDeviceOnly,
    SecAccessControlFlags::biometryAny | SecAccessControlFlags::privateKeyUsage);
const SecAccessControl biometryOrPasscode = SecAccessControl::create(
    KeychainAccessibility::afterFirstUnlockThisDeviceOnly,
    SecAccessControlFlags::userPresence | SecAccessControlFlags::privateKeyUsage);
const SecAccessControl keyUsageOnly = SecAccessControl::create(
    KeychainAccessibility::afterFirstUnlockThisDeviceOnly, SecAccessControlFlags::privateKeyUsage);

class DesktopServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus.address()) GTEST_SKIP() << "dbus-daemon is not installed";
  }
  SystemAuthenticationSettings settings() const {
    SystemAuthenticationSettings s;
    s.busAddress = bus.address();
    return s;
  }

  testing::TempDir temp;
  testing::PrivateBus bus{temp.path()};
};

TEST_F(DesktopServicesTest, PolkitAndFprintdAnswersBecomePolicyChecksAndTheSensor) {
  using P = DesktopScript::Polkit;
  using F = DesktopScript::Fprint;
  constexpr auto touchID = LABiometryType::touchID;
  constexpr auto none = LABiometryType::none;
  constexpr std::int64_t noPasscode = LAError::passcodeNotSet;
  constexpr std::int64_t notEnrolled = LAError::biometryNotEnrolled;
  constexpr std::int64_t notAvailable = LAError::biometryNotAvailable;
  struct Row {
    P polkit;
    F fprint;
    Answers expected;
  };
  const std::vector<Row> rows = {
      {P::challenge, F::enrolled, {true, true, std::nullopt, touchID}},
      {P::challenge, F::noEnrolledPrints, {true, false, notEnrolled, touchID}},
      {P::challenge, F::emptyList, {true, false, notEnrolled, touchID}},
      // A reader whose fingers cannot be listed is still a sensor.
      {P::challenge, F::permissionDenied, {true, false, notEnrolled, touchID}},
      {P::challenge, F::noReader, {true, false, notAvailable, none}},
      {P::challenge, F::absent, {true, false, notAvailable, none}},
      // Granted without asking: nobody is verified, so there is no lock.
      {P::authorized, F::enrolled, {false, false, noPasscode, touchID}},
      {P::refused, F::absent, {false, false, noPasscode, none}},
      {P::dismissed, F::noReader, {false, false, noPasscode, none}},
      {P::absent, F::enrolled, {false, false, noPasscode, touchID}},
      {P::absent, F::absent, {false, false, noPasscode, none}},
  };
  for (const auto& row : rows) {
    testing::FakeDesktopServices services(*bus.address(), {row.polkit, row.fprint});
    ASSERT_TRUE(services.ready());
    SystemLAContext context(settings());
    EXPECT_EQ(context.biometryType(), none);  // nothing known before a check
    EXPECT_EQ(ask(context), row.expected) << "polkit " << static_cast<int>(row.polkit)
                                          << ", fprintd " << static_cast<int>(row.fprint);
    if (row.polkit != P::absent) {
      // One question per context, without interaction, about this connection.
      const auto questions = services.polkitQuestions();
      ASSERT_EQ(questions.size(), 1u);
      EXPECT_EQ(questions[0].subjectKind, "system-bus-name");
      EXPECT_EQ(questions[0].subjectName.rfind(":", 0), 0u);
      EXPECT_EQ(questions[0].action, "org.kavori.app.verify-user");
      EXPECT_EQ(questions[0].flags, 0u);
    }
  }
}

TEST_F(DesktopServicesTest, VerificationAsksPolkitInteractivelyAndMapsItsAnswer) {
  using P = DesktopScript::Polkit;
  const std::vector<std::pair<P, std::optional<std::int64_t>>> rows = {
      {P::authorized, std::nullopt},
      {P::dismissed, LAError::userCancel},
      {P::refused, LAError::authenticationFailed},
      {P::challenge, LAError::authenticationFailed},
      {P::absent, LAError::passcodeNotSet},
  };
  for (const auto& [polkit, expected] : rows) {
    testing::FakeDesktopServices services(*bus.address(), {polkit, DesktopScript::Fprint::absent});
    ASSERT_TRUE(services.ready());
    PolkitUserVerifier verifier(settings());
    EXPECT_EQ(verificationCode([&] {
                verifier.verify(passcodeOnly, VerificationPrompt{"Sign in with your passkey"});
              }),
              expected)
        << static_cast<int>(polkit);
    if (polkit != P::absent) {
      ASSERT_EQ(services.polkitQuestions().size(), 1u);
      EXPECT_EQ(services.polkitQuestions()[0].flags, 1u);  // the agent may ask the person
    }
  }

  // A key whose control asks for no verification needs no question.
  testing::FakeDesktopServices services(*bus.address(),
                                        {P::refused, DesktopScript::Fprint::absent});
  PolkitUserVerifier(settings()).verify(keyUsageOnly, VerificationPrompt{""});
  EXPECT_TRUE(services.polkitQuestions().empty());
}

TEST_F(DesktopServicesTest, TheSiteIsShownBeforePolkitAsksAndUntilItHasItsAnswer) {
  using P = DesktopScript::Polkit;
  const std::string named =
      "notify 1 Sign in with your passkey: login.example.com | Confirm only if you are signing "
      "in to login.example.com.";
  struct Case {
    std::string name;
    DesktopScript script;
    std::string site;
    std::optional<std::int64_t> expected;
    std::vector<std::string> journal;
  };
  const std::vector<Case> cases = {
      {"confirmed",
       {P::authorized, DesktopScript::Fprint::absent, true},
       "login.example.com",
       std::nullopt,
       {named, "polkit", "close 1"}},
      {"dismissed",
       {P::dismissed, DesktopScript::Fprint::absent, true},
       "login.example.com",
       LAError::userCancel,
       {named, "polkit", "close 1"}},
      {"a site that could be read as markup is shown as text",
       {P::authorized, DesktopScript::Fprint::absent, true},
       "a<b>&c",
       std::nullopt,
       {"notify 1 Sign in with your passkey: a<b>&c | Confirm only if you are signing in to "
        "a&lt;b&gt;&amp;c.",
        "polkit", "close 1"}},
      // Nobody is asked to confirm blind.
      {"no notifications",
       {P::authorized, DesktopScript::Fprint::absent, false},
       "login.example.com",
       LAError::notInteractive,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeDesktopServices services(*bus.address(), c.script);
    ASSERT_TRUE(services.ready());
    SystemAuthenticationSettings withSession = settings();
    withSession.sessionBusAddress = bus.address();
    PolkitUserVerifier verifier(withSession);
    EXPECT_EQ(
        verificationCode([&] {
          verifier.verify(passcodeOnly, VerificationPrompt{"Sign in with your passkey", c.site});
        }),
        c.expected);
    EXPECT_EQ(services.journal(), c.journal);
  }
}

TEST(SystemLocalAuthenticationTest, WithoutASystemBusThereIsNoLockAndNoSensor) {
  testing::TempDir temp;
  SystemAuthenticationSettings settings;
  settings.busAddress = "unix:path=" + (temp.path() / "no-bus-here").string();
  SystemLAContext context(settings);
  EXPECT_EQ(ask(context), (Answers{false, false, LAError::passcodeNotSet, LABiometryType::none}));
  EXPECT_EQ(verificationCode(
                [&] { PolkitUserVerifier(settings).verify(passcodeOnly, VerificationPrompt{""}); }),
            LAError::passcodeNotSet);
}

class SimulatedDeviceTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const {
    return SimulatedDevice::defaultFile(
        UserDirectories{temp.path() / "data", temp.path() / "config"});
  }
  void writeRaw(const std::string& text) const {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << text;
  }

  testing::TempDir temp;
};

TEST_F(SimulatedDeviceTest, TheFileDecidesTheChecksAndIsReadAfreshByEveryContext) {
  using B = SimulatedDevice::Biometry;
  using S = SimulatedDevice::BiometryState;
  struct Row {
    SimulatedDevice device;
    Answers expected;
  };
  const std::vector<Row> rows = {
      {{true, B::touchID, S::usable}, {true, true, std::nullopt, LABiometryType::touchID}},
      {{true, B::faceID, S::notEnrolled},
       {true, false, LAError::biometryNotEnrolled, LABiometryType::faceID}},
      {{true, B::opticID, S::lockedOut},
       {true, false, LAError::biometryLockout, LABiometryType::opticID}},
      {{true, B::none, S::usable},
       {true, false, LAError::biometryNotAvailable, LABiometryType::none}},
      {{false, B::touchID, S::usable},
       {false, false, LAError::passcodeNotSet, LABiometryType::touchID}},
  };
  for (const auto& row : rows) {
    row.device.write(file());
    EXPECT_EQ(SimulatedDevice::read(file()), row.device);
    SimulatedLAContext context(file());
    EXPECT_EQ(ask(context), row.expected) << static_cast<int>(row.device.biometry);
  }

  std::filesystem::remove(file());
  SimulatedLAContext absent(file());
  EXPECT_EQ(ask(absent), (Answers{false, false, LAError::passcodeNotSet, LABiometryType::none}));
}

TEST_F(SimulatedDeviceTest, AFileThatIsNotADeviceIsRefusedAndMeansNoLock) {
  for (const std::string text :
       {"not json", "[]", R"({"passcode": "yes"})", R"({"biometry": "iris"})",
        R"({"passcode": true, "pascode": true})"}) {
    writeRaw(text);
    EXPECT_THROW(SimulatedDevice::read(file()), SimulatedDeviceError) << text;
    SimulatedLAContext context(file());
    EXPECT_FALSE(context.canEvaluatePolicy(LAPolicy::deviceOwnerAuthentication).canEvaluate)
        << text;
  }
  writeRaw(R"({"passcode": true})");  // every member has a default
  EXPECT_EQ(SimulatedDevice::read(file()), (SimulatedDevice{true}));
}

TEST_F(SimulatedDeviceTest, VerificationFollowsTheDeviceAndTheAccessControl) {
  using B = SimulatedDevice::Biometry;
  using S = SimulatedDevice::BiometryState;
  using V = SimulatedDevice::Verification;
  struct Row {
    std::optional<SimulatedDevice> device;
    const SecAccessControl* control;
    std::optional<std::int64_t> expected;
  };
  const std::vector<Row> rows = {
      {SimulatedDevice{true, B::touchID, S::usable, V::success}, &biometryOnly, std::nullopt},
      {SimulatedDevice{true, B::none, S::usable, V::success}, &passcodeOnly, std::nullopt},
      {SimulatedDevice{true, B::touchID, S::usable, V::userCancel}, &biometryOrPasscode,
       LAError::userCancel},
      {SimulatedDevice{true, B::touchID, S::usable, V::authenticationFailed}, &passcodeOnly,
       LAError::authenticationFailed},
      // Biometry alone cannot fall back on the password.
      {SimulatedDevice{true, B::touchID, S::lockedOut, V::success}, &biometryOnly,
       LAError::biometryLockout},
      {SimulatedDevice{true, B::touchID, S::notEnrolled, V::success}, &biometryOnly,
       LAError::biometryNotEnrolled},
      {SimulatedDevice{true, B::none, S::usable, V::success}, &biometryOnly,
       LAError::biometryNotAvailable},
      {SimulatedDevice{true, B::touchID, S::lockedOut, V::success}, &biometryOrPasscode,
       std::nullopt},
      {SimulatedDevice{false, B::touchID, S::usable, V::success}, &biometryOrPasscode,
       LAError::passcodeNotSet},
      {SimulatedDevice{false, B::none, S::usable, V::success}, &keyUsageOnly, std::nullopt},
      {std::nullopt, &passcodeOnly, LAError::passcodeNotSet},
  };
  SimulatedUserVerifier verifier(file());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::filesystem::remove(file());
    if (rows[i].device) rows[i].device->write(file());
    EXPECT_EQ(
        verificationCode([&] { verifier.verify(*rows[i].control, VerificationPrompt{"reason"}); }),
        rows[i].expected)
        << "row " << i;
  }
}

TEST_F(SimulatedDeviceTest, EachQuestionNotesWhatThePersonWasShown) {
  SimulatedUserVerifier verifier(file());
  SimulatedDevice{true}.write(file());
  verifier.verify(passcodeOnly,
                  VerificationPrompt{"Sign in with your passkey", "login.example.com"});
  SimulatedDevice device{true};
  device.verification = SimulatedDevice::Verification::userCancel;
  device.write(file());
  EXPECT_EQ(verificationCode([&] {
              verifier.verify(biometryOrPasscode,
                              VerificationPrompt{"Sign in with your passkey", "b.example"});
            }),
            LAError::userCancel);
  // Nobody is asked for a key that needs no verification, nor without a password.
  verifier.verify(keyUsageOnly, VerificationPrompt{"unseen", "c.example"});
  SimulatedDevice{false}.write(file());
  (void)verificationCode([&] {
    verifier.verify(passcodeOnly, VerificationPrompt{"unseen", "d.example"});
  });

  EXPECT_EQ(SimulatedDevice::promptsShown(file()),
            (std::vector<std::string>{"Sign in with your passkey: login.example.com",
                                      "Sign in with your passkey: b.example"}));
}

}  // namespace
}  // namespace kavori
