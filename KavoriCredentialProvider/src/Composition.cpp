#include "KavoriCredentialProvider/Composition.hpp"

#include <exception>
#include <utility>

#include "AppFoundation/NoDiagnostics.hpp"
#include "MacCore/AppGroupDetailedDiagnosticsStore.hpp"
#include "MacCore/AppGroupDiagnosticsSharing.hpp"
#include "MacCore/DetailedDiagnostics.hpp"
#include "MacCore/KeychainStoredSession.hpp"
#include "MacCore/PasskeyAssertionAnswered.hpp"
#include "MacCore/ProviderStartNote.hpp"
#include "MacCore/RejectedSessionNote.hpp"
#include "Passkeys/AppGroupUserDefaultsPasskeyIdentityStore.hpp"
#include "Passkeys/SecureEnclaveDeviceKeyStore.hpp"
#include "auth/SessionStore.hpp"
#include "device-lock/LAContextAuthenticator.hpp"
#include "device/InstallIdStore.hpp"
#include "diagnostics-reporting/ReportingDiagnostics.hpp"
#include "keychain/ServiceScopedKeychainStore.hpp"
#include "keychain/SharedKeychainAccessGroup.hpp"
#include "platform/Clock.hpp"
#include "platform/CurlHTTPClient.hpp"
#include "platform/EnvelopeReportingClient.hpp"
#include "platform/FileNotifyCenter.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/Keychain.hpp"
#include "platform/Random.hpp"
#include "platform/SecureEnclave.hpp"
#include "platform/Workspace.hpp"

namespace kavori {
namespace {

constexpr const char* appService = "org.kavori.app";
// How long the reporting client may take to flush after an answer.
constexpr TimeInterval flushWithin = 2;

std::shared_ptr<UserDefaults> appGroupDefaults(const Composition::Platform& platform,
                                               const std::string& appGroup) {
  try {
    return std::make_shared<FileUserDefaults>(platform.directories.kavoriConfig(), appGroup);
  } catch (const std::exception& e) {
    platform.fatal("The app group's user defaults \"" + appGroup +
                   "\" cannot be opened: " + e.what());
  }
  throw std::logic_error("the fatal-error handler returned");
}

// Reads the stored install id without ever making one; a failed read is
// none.
asio::awaitable<std::optional<std::string>> storedInstallId(
    std::shared_ptr<KeychainInstallIdStore> store) {
  try {
    co_return co_await store->installIdIfPresent();
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// The flush runs on the pool: it blocks up to two seconds, and the core
// executor must not.
asio::awaitable<void> flush(std::shared_ptr<ReportingDiagnostics> reporting, WorkerPool* workers) {
  if (!reporting) co_return;
  // Named before the co_await: GCC 12 destroys a capturing lambda written
  // inside one once too often (docs/async.md).
  auto send = [reporting] { reporting->send(flushWithin); };
  co_await workers->run(std::move(send));
}

struct BuiltDiagnostics {
  std::shared_ptr<Diagnostics> sink;
  PasskeyProvider::Send send;
};

BuiltDiagnostics buildDiagnostics(const Composition::Platform& platform,
                                  const Configuration& configuration,
                                  const std::shared_ptr<UserDefaults>& defaults,
                                  const std::shared_ptr<SecureStore>& secureStore,
                                  const std::shared_ptr<Clock>& clock,
                                  const std::shared_ptr<RandomSource>& random) {
  auto installIds = std::make_shared<KeychainInstallIdStore>(secureStore, random);
  const DetailedDiagnostics detailed(
      std::make_shared<AppGroupDetailedDiagnosticsStore>(defaults),
      [clock] { return clock->now(); }, random);
  auto sharing = std::make_shared<AppGroupDiagnosticsSharing>(defaults, detailed);
  if (!configuration.diagnostics) {
    WorkerPool* workers = platform.workers;
    return {std::make_shared<NoDiagnostics>(), [workers] { return flush(nullptr, workers); }};
  }
  auto client = std::make_shared<EnvelopeReportingClient>(EnvelopeReportingClient::Ports{
      .http = std::make_shared<CurlHTTPClient>(*platform.workers),
      .clock = clock,
      .random = random,
      .queueDirectory = platform.directories.kavoriData() / "reports" / "credential-provider",
      .bundleInfo = platform.bundle->infoDictionary()});
  auto reporting = std::make_shared<ReportingDiagnostics>(
      *configuration.diagnostics, DiagnosticsTarget::credentialProvider, sharing, client,
      std::make_shared<DirectoryBundle>(*platform.bundle), clock, platform.core);
  AppGroupDiagnosticsSharing::start(reporting,
                                    [installIds] { return storedInstallId(installIds); });
  WorkerPool* workers = platform.workers;
  return {reporting, [reporting, workers] { return flush(reporting, workers); }};
}

}  // namespace

const std::string& Composition::signingReason() {
  static const std::string reason = "Sign in with your passkey";
  return reason;
}

Composition Composition::build(const Platform& platform) {
  WorkerPool& workers = *platform.workers;
  const auto clock = std::make_shared<SystemClock>();
  const auto random = std::make_shared<SystemRandom>();

  const Configuration configuration = Configuration::read(*platform.bundle, platform.fatal);
  const std::shared_ptr<UserDefaults> defaults = appGroupDefaults(platform, configuration.appGroup);

  const std::string accessGroup =
      SharedKeychainAccessGroup::keychainAccessGroup(configuration.appGroup, *platform.bundle);
  const std::shared_ptr<Keychain> keychain =
      Keychain::forUser(platform.directories.kavoriData(), random);
  const auto secureStore = std::make_shared<ServiceScopedKeychainStore>(
      appService, accessGroup, KeychainItemAPI::over(keychain), workers);

  BuiltDiagnostics diagnostics =
      buildDiagnostics(platform, configuration, defaults, secureStore, clock, random);

  // The notification's files live in the container, which is looked for
  // (and made, as the platform makes a group's container on first use) only
  // where the lock needs it.
  const std::filesystem::path container =
      platform.directories.appGroupContainer(configuration.appGroup);
  PasskeyAssertionAnswered answered(configuration.appGroup,
                                    std::make_shared<FileNotifyCenter>(container));

  const auto enclave = std::make_shared<SecureEnclave>(keychain, platform.authentication.verifier);
  const auto session = std::make_shared<KeychainStoredSession>(
      std::make_shared<SessionStore>(secureStore, enclave), configuration.authBaseURL,
      std::make_shared<CurlHTTPClient>(workers), clock, random);

  const auto rows = std::make_shared<AppGroupUserDefaultsPasskeyIdentityStore>(
      appGroupDefaults(platform, configuration.appGroup), workers);

  const std::string& reason = signingReason();
  const auto keys = std::make_shared<SecureEnclaveDeviceKeyStore>(
      accessGroup, reason,
      []() -> asio::awaitable<DeviceConfirmation> {
        co_return DeviceConfirmation::biometricOrPasscode;
      },
      KeychainItemAPI::over(keychain),
      DeviceKeyPlatform{enclave, platform.authentication.verifier, &workers});
  const auto authenticator =
      std::make_shared<LAContextAuthenticator>(platform.authentication.context, workers);

  const auto app =
      std::make_shared<ContainingApp>(std::move(answered), platform.bundle->bundleURL(),
                                      std::make_shared<SystemWorkspace>(workers));

  PasskeyProvider provider(
      session, rows, keys, authenticator, app, RejectedSessionNote(defaults),
      ProviderStartNote(defaults), std::move(diagnostics.sink), std::move(diagnostics.send),
      [clock] { return clock->now(); }, platform.core, random);

  try {
    // Walked from the data home without following a link: a container that
    // is a link would have the lock and the notes made in another folder.
    createPrivateDirectory(container, platform.directories.dataHome);
  } catch (const std::exception& e) {
    platform.fatal("The app group's container " + container.string() +
                   " cannot be found: " + e.what());
  }
  return Composition{std::move(provider), app,
                     PasskeyAssertionLock::inAppGroupContainer(container)};
}

}  // namespace kavori
