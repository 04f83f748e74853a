#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeviceDoubles.hpp"
#include "MacCore/DeviceRegistration.hpp"
#include "MacCore/MacAttestation.hpp"
#include "Passkeys/PasskeyRegistrationError.hpp"
#include "testing/Async.hpp"
#include "testing/FixedRandom.hpp"
#include "testing/InMemoryDeviceKeyStore.hpp"
#include "testing/RecordingDiagnostics.hpp"
#include "testing/ScriptedPersonalPasskeyAPI.hpp"

namespace kavori {
namespace {

using namespace kavori::testing;

TEST(MacAttestationTest, MacOS27IsTheFirstThatAttests) {
  struct Case {
    std::int64_t major;
    MacAttestation attestation;
  };
  const Case cases[] = {
      {15, MacAttestation::unattested(UnattestedReason::macOSBelow27)},
      {26, MacAttestation::unattested(UnattestedReason::macOSBelow27)},
      {27, MacAttestation::appAttest()},
      {28, MacAttestation::appAttest()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MacAttestation::on(c.major), c.attestation) << c.major;
  }
  const MacAttestation below = MacAttestation::on(26);
  EXPECT_FALSE(below.attests());
  ASSERT_TRUE(below.reason());
  EXPECT_EQ(rawValue(*below.reason()), "macos_below_27");
  EXPECT_EQ(MacAttestation::on(27).reason(), std::nullopt);

  // Linux has no attestation service: the path and the reason of a Mac
  // below the first attesting version.
  EXPECT_EQ(MacAttestation::withoutAppAttestService(), below);
}

class DeviceRegistrationTest : public ::testing::Test {
 protected:
  std::string registerDevice() { return runAsync(io, registration.registerDevice()); }
  void registerPersonalPasskey(std::string deviceId) {
    runAsync(io, registration.registerPersonalPasskey(std::move(deviceId)));
  }
  std::vector<std::string> outcomes() const { return describe(diagnostics->outcomes()); }

  asio::io_context io;
  DeviceJournal journal;
  std::shared_ptr<ScriptedDeviceClient> devices = std::make_shared<ScriptedDeviceClient>(&journal);
  std::shared_ptr<FixedInstallIdStore> installIds = std::make_shared<FixedInstallIdStore>(&journal);
  std::shared_ptr<InMemoryDeviceIdStore> deviceIds =
      std::make_shared<InMemoryDeviceIdStore>(&journal);
  std::shared_ptr<ScriptedPersonalPasskeyAPI> personal =
      std::make_shared<ScriptedPersonalPasskeyAPI>();
  std::shared_ptr<InMemoryDeviceKeyStore> keys = std::make_shared<InMemoryDeviceKeyStore>();
  std::shared_ptr<FixedRandom> random = std::make_shared<FixedRandom>();
  std::shared_ptr<RecordingDiagnostics> diagnostics = std::make_shared<RecordingDiagnostics>();
  DeviceMetadata metadata{"1.4.0", "15.4", "MacBook Pro", "de_DE", "Europe/Berlin"};
  int metadataReads = 0;
  DeviceRegistration registration{devices,
                                  installIds,
                                  deviceIds,
                                  UnattestedPersonalPasskeyRegistration(personal, keys, random),
                                  [this] {
                                    ++metadataReads;
                                    journal.push_back("metadata");
                                    return metadata;
                                  },
                                  diagnostics,
                                  random,
                                  io.get_executor()};
};

TEST_F(DeviceRegistrationTest, RegistersTheInstallWithItsMetadataAndStoresTheServersIdentifier) {
  devices->registerAnswers.queueValue("device-A");
  EXPECT_EQ(registerDevice(), "device-A");
  EXPECT_EQ(journal, (DeviceJournal{"installId", "metadata", "register " + installIds->id,
                                    "store device-A"}));
  EXPECT_EQ(devices->registrations,
            (std::vector<ScriptedDeviceClient::Registration>{{installIds->id, metadata}}));
  EXPECT_EQ(deviceIds->id, "device-A");

  // A second setup sends the same install and keeps the server's new answer.
  devices->registerAnswers.queueValue("device-B");
  EXPECT_EQ(registerDevice(), "device-B");
  EXPECT_EQ(devices->registrations.back().installId, installIds->id);
  EXPECT_EQ(deviceIds->id, "device-B");
  EXPECT_TRUE(diagnostics->outcomes().empty()) << "setup reports this work as its step";
}

TEST_F(DeviceRegistrationTest, TheFirstFailureIsThrownAndWhatCameBeforeStays) {
  deviceIds->id = "device-old";

  installIds->failure = std::make_exception_ptr(std::runtime_error("keychain locked"));
  EXPECT_THROW(registerDevice(), std::runtime_error);
  EXPECT_TRUE(devices->registrations.empty()) << "nothing sent without an install";
  installIds->failure = nullptr;

  devices->registerAnswers.queueFailure(URLError(URLError::notConnectedToInternet));
  EXPECT_THROW(registerDevice(), URLError);
  EXPECT_EQ(deviceIds->id, "device-old") << "a refused registration stores nothing";

  deviceIds->writeFailure = std::make_exception_ptr(std::runtime_error("keychain full"));
  devices->registerAnswers.queueValue("device-new");
  EXPECT_THROW(registerDevice(), std::runtime_error);
  EXPECT_EQ(deviceIds->id, "device-old");
  EXPECT_EQ(metadataReads, 2);
}

TEST_F(DeviceRegistrationTest, ThePersonalPasskeyIsItsOwnCeremonyWithoutAttestation) {
  registerPersonalPasskey("device-A");
  EXPECT_EQ(personal->challengeRequests, (std::vector<std::string>{"device-A"}));
  ASSERT_EQ(personal->registerRequests.size(), 1u);
  EXPECT_EQ(personal->registerRequests[0].material.attestation, std::nullopt);
  EXPECT_EQ(keys->keys.size(), 1u);

  const auto reported = diagnostics->outcomes();
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0].ceremony, Ceremony::personalPasskeyRegistration);
  EXPECT_EQ(reported[0].run, reported[1].run);
  EXPECT_EQ(outcomes(), (std::vector<std::string>{"run started", "run completed"}));
}

TEST_F(DeviceRegistrationTest, AFailedPersonalPasskeyIsReportedAndThrownUnchanged) {
  const auto refusal = PasskeyRegistrationError::refused("AttestationValidationError", "BAD");
  personal->passkeys.queueFailure(refusal);
  try {
    registerPersonalPasskey("device-A");
    ADD_FAILURE() << "registered";
  } catch (const PasskeyRegistrationError& error) {
    EXPECT_EQ(error, refusal);
  }
  EXPECT_TRUE(keys->keys.empty()) << "the refused key is deleted";
  EXPECT_EQ(outcomes(),
            (std::vector<std::string>{"run started", "run failed " + FailureCase(refusal).name()}));
  EXPECT_EQ(diagnostics->outcomes().back().ceremony, Ceremony::personalPasskeyRegistration);
}

}  // namespace
}  // namespace kavori
