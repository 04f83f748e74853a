// A second setup on the same computer after a sign-out, against the local
// back end, which keeps the device and the passkeys it was given for the same
// install id: the passes register again what the computer lost at the
// sign-out, and a site then accepts the computer's assertions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BackendFixture.hpp"
#include "GraphQLClient/GraphQLDeviceClient.hpp"
#include "GraphQLClient/GraphQLPasskeyRegistrationClient.hpp"
#include "GraphQLClient/GraphQLPersonClient.hpp"
#include "MacCore/AppSession.hpp"
#include "MacCore/MacAttestation.hpp"
#include "MacCore/ProfessionalPasskeys.hpp"
#include "MacCore/RejectedSessionNote.hpp"
#include "Passkeys/LocalPasskeyAssertion.hpp"
#include "device/DeviceIdStore.hpp"
#include "keychain/KeychainSecureStore.hpp"
#include "platform/SHA256.hpp"
#include "testing/FixedDeviceLock.hpp"
#include "testing/InMemoryDeviceKeyStore.hpp"
#include "testing/InMemoryPasskeyRows.hpp"
#include "testing/InMemorySetupMemory.hpp"
#include "testing/RecordingDiagnostics.hpp"
#include "testing/RecordingSystemCredentialIdentityStore.hpp"
#include "testing/ScriptedAppAttestProvider.hpp"

namespace kavori {
namespace {

class ReSetupTest : public BackendTest {
 protected:
  // Setup as the app runs it, after the phone's sign-in: the session begun
  // through the app session, this computer registered, a passkey pass.
  void setUp() {
    const Session session = signIn();
    AppSession* const app = appSession.get();
    auto begin = [app, session] { return app->begin(session); };
    const AppSession::Begun begun = run(appSession->inLane(std::move(begin)));
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<BegunSession>>(begun));
    const std::string deviceId = run(devices.registerDevice(
        installId, DeviceMetadata{"1.0", "15.4", "arm64", "en_US", "Europe/Berlin"}));
    run(deviceIds->setDeviceId(deviceId));
    ASSERT_EQ(run(passkeys->pass()), PasskeyPassOutcome::finished);
  }

  // The sites that accept an assertion of this computer, of those the rows
  // name; the extension's signing, checked by the back end's relying party.
  std::vector<std::string> sitesThatAccept() {
    LocalPasskeyAssertion assertions(DevicePasskeyCredentials::onAMac(
        rows, keys, diagnostics, [this]() -> asio::awaitable<std::optional<std::string>> {
          const std::optional<SessionKey> key = co_await sessionManager->currentSession();
          if (!key) co_return std::nullopt;
          co_return key->thumbprint();
        }));
    std::vector<std::string> accepted;
    for (const PasskeyRow& row : rows->rows.credentials) {
      const std::string clientData = backend.relyingPartyClientData(row.rpId);
      const SHA256Digest hash = sha256(bytesOf(clientData));
      PasskeyAssertion made;
      try {
        made = run(
            assertions.assertion(row.signing(), base64URLEncode(Bytes(hash.begin(), hash.end()))));
      } catch (const std::exception& e) {
        ADD_FAILURE() << row.rpId << ": " << e.what();
        continue;
      }
      const testing::RelyingPartyVerdict verdict =
          backend.checkAtRelyingParty(row.rpId, made.credentialId, made.userHandle,
                                      bytesOf(clientData), made.authenticatorData, made.signature);
      if (verdict.verified) {
        accepted.push_back(row.rpId);
      } else {
        ADD_FAILURE() << row.rpId << " refused: " << verdict.error;
      }
    }
    std::sort(accepted.begin(), accepted.end());
    return accepted;
  }

  KavoriGraphQL graphQL{KavoriGraphQL::endpoint(backend.apiBaseURL()), sessionManager,
                        GraphQLOfflineCache::inMemory(clock),
                        KavoriGraphQL::Platform{curl, clock, random, host}};
  GraphQLDeviceClient devices{graphQL};
  std::shared_ptr<testing::InMemoryDeviceKeyStore> keys =
      std::make_shared<testing::InMemoryDeviceKeyStore>();
  std::shared_ptr<testing::InMemoryPasskeyRows> rows =
      std::make_shared<testing::InMemoryPasskeyRows>();
  std::shared_ptr<testing::RecordingDiagnostics> diagnostics =
      std::make_shared<testing::RecordingDiagnostics>();
  std::shared_ptr<KeychainDeviceIdStore> deviceIds =
      std::make_shared<KeychainDeviceIdStore>(std::make_shared<KeychainSecureStore>(
          "org.kavori.app", std::nullopt, KeychainItemAPI::over(sessions.keychain), *pool));
  std::shared_ptr<ProfessionalPasskeys> passkeys = std::make_shared<ProfessionalPasskeys>(
      std::make_shared<GraphQLPasskeyRegistrationClient>(
          graphQL, GraphQLPasskeyRegistrationClient::AppleAttestationMethod::macApp),
      std::make_shared<GraphQLPersonClient>(graphQL, io.get_executor()),
      std::make_shared<testing::ScriptedAppAttestProvider>(),
      MacAttestation::withoutAppAttestService(), keys, rows,
      std::make_shared<testing::RecordingSystemCredentialIdentityStore>(), sessionManager,
      deviceIds, std::make_shared<testing::FixedDeviceLock>(), std::nullopt, diagnostics,
      io.get_executor(), random);
  std::shared_ptr<AppSession> appSession = std::make_shared<AppSession>(
      sessionManager, passkeys, std::make_shared<testing::InMemorySetupMemory>(),
      RejectedSessionNote(std::make_shared<InMemoryUserDefaults>()), diagnostics,
      io.get_executor());
};

TEST_F(ReSetupTest, AfterASignOutASecondSetupRegistersAgainWhatTheComputerLostAndSigns) {
  const std::vector<std::string> sites = {"contoso.example", "intranet.northwind.example",
                                          "northwind.example"};
  setUp();
  ASSERT_EQ(rows->rows.credentials.size(), 3u);
  EXPECT_EQ(sitesThatAccept(), sites);

  run(appSession->signOut());
  EXPECT_TRUE(keys->keys.empty()) << "a sign-out deletes every key";
  EXPECT_TRUE(rows->rows.credentials.empty());

  // The same install id: the back end keeps the device and its passkeys.
  setUp();
  ASSERT_EQ(rows->rows.credentials.size(), 3u);
  for (const PasskeyRow& row : rows->rows.credentials) {
    EXPECT_TRUE(keys->holds(row.credentialId)) << row.rpId << ": a row without its key";
  }
  EXPECT_EQ(sitesThatAccept(), sites);
}

}  // namespace
}  // namespace kavori
