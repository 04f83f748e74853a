#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Kavori/SoftwarePhoneBackEnd.hpp"
#include "Kavori/SystemPasskeySheet.hpp"
#include "MacCore/AppSession.hpp"
#include "MacCore/MacAttestation.hpp"
#include "MacCore/ProfessionalPasskeys.hpp"
#include "MacCore/RejectedSessionNote.hpp"
#include "MacCore/SignIn.hpp"
#include "auth/SessionManager.hpp"
#include "platform/UserDefaults.hpp"
#include "testing/Async.hpp"
#include "testing/BackendSessions.hpp"
#include "testing/FixedDeviceLock.hpp"
#include "testing/InMemoryDeviceKeyStore.hpp"
#include "testing/InMemoryPasskeyRows.hpp"
#include "testing/InMemorySetupMemory.hpp"
#include "testing/LocalBackend.hpp"
#include "testing/RecordingDiagnostics.hpp"
#include "testing/RecordingSystemCredentialIdentityStore.hpp"
#include "testing/ScriptedAppAttestProvider.hpp"
#include "testing/ScriptedPasskeyRegistrationAPI.hpp"
#include "testing/ScriptedPersonClient.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

// No device registered yet: the sign-in comes before registration.
class NoDeviceId final : public DeviceIdStore {
 public:
  asio::awaitable<std::optional<std::string>> deviceId() override { co_return std::nullopt; }
  asio::awaitable<void> setDeviceId(std::string_view) override { co_return; }
};

// The setup's sign-in as the app makes it in a build for the local back end:
// the passkey sheet over the software phone, the token endpoint over the real
// URL session, the session held by the session manager in a real keychain.
// The rest of the computer (its passkeys) is made of doubles: the sign-in only
// opens their credential set.
class SoftwarePhoneSignInTest : public ::testing::Test {
 protected:
  template <class T>
  T run(asio::awaitable<T> call) {
    return testing::runAsync(io, std::move(call), std::chrono::seconds(60));
  }
  SignIn signInThrough(const std::filesystem::path& phoneState) {
    auto sheet = std::make_shared<SystemPasskeySheet>(
        backend.authDomain(), std::make_shared<SoftwarePhoneBackEnd>(phoneState, *pool));
    return SignIn(
        appSession, clients.auth, std::move(sheet), [] { return SessionKey::mint(false); },
        diagnostics, clients.random, io.get_executor());
  }

  testing::LocalBackend backend;
  asio::io_context io;
  std::optional<WorkerPool> pool{std::in_place, 2};
  testing::BackendSessions clients{backend, io, *pool};
  std::shared_ptr<SessionManager> sessions = clients.sessionManager;

  std::shared_ptr<testing::RecordingDiagnostics> diagnostics =
      std::make_shared<testing::RecordingDiagnostics>();
  std::shared_ptr<testing::InMemorySetupMemory> memory =
      std::make_shared<testing::InMemorySetupMemory>();
  std::shared_ptr<InMemoryUserDefaults> appGroup = std::make_shared<InMemoryUserDefaults>();
  std::shared_ptr<ProfessionalPasskeys> passkeys = std::make_shared<ProfessionalPasskeys>(
      std::make_shared<testing::ScriptedPasskeyRegistrationAPI>(),
      std::make_shared<testing::ScriptedPersonClient>(),
      std::make_shared<testing::ScriptedAppAttestProvider>(),
      MacAttestation::withoutAppAttestService(),
      std::make_shared<testing::InMemoryDeviceKeyStore>(),
      std::make_shared<testing::InMemoryPasskeyRows>(),
      std::make_shared<testing::RecordingSystemCredentialIdentityStore>(), sessions,
      std::make_shared<NoDeviceId>(), std::make_shared<testing::FixedDeviceLock>(), std::nullopt,
      diagnostics, io.get_executor(), clients.random);
  std::shared_ptr<AppSession> appSession = std::make_shared<AppSession>(
      sessions, passkeys, memory, RejectedSessionNote(appGroup), diagnostics, io.get_executor());
};

TEST_F(SoftwarePhoneSignInTest, ThePhonesPasskeySignsInAndTheServerTakesTheSessionsTokens) {
  const SignIn signIn = signInThrough(backend.stateFolder());
  const SignInOutcome outcome = run(signIn.signIn());
  ASSERT_EQ(outcome.kind(), SignInOutcome::Case::signedIn);

  // The session manager holds the granted session: a token for its key now,
  // and another after a refresh the server grants with the refresh token.
  const TokenOutcome held = run(sessions->tokenOutcome());
  ASSERT_TRUE(held.tokenPayload());
  const TokenOutcome refreshed = run(sessions->tokenAfterForcedRefresh());
  ASSERT_TRUE(refreshed.tokenPayload());
  EXPECT_NE(refreshed.tokenPayload()->accessToken, held.tokenPayload()->accessToken);
  EXPECT_EQ(refreshed.tokenPayload()->signedBy, held.tokenPayload()->signedBy);
}

TEST_F(SoftwarePhoneSignInTest, APhoneWithoutItsPasskeyGivesAFailedSignInAndNoSession) {
  testing::TempDir empty;
  const SignIn signIn = signInThrough(empty.path());
  EXPECT_EQ(run(signIn.signIn()).kind(), SignInOutcome::Case::failed);
  EXPECT_EQ(run(sessions->tokenOutcome()).kind(), TokenOutcome::Case::unauthenticated);
}

}  // namespace
}  // namespace kavori
