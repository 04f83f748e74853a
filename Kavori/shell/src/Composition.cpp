#include "Kavori/Composition.hpp"

#include <exception>
#include <stdexcept>
#include <utility>

#include "AppFoundation/NoDiagnostics.hpp"
#include "AppFoundation/UserDefaultsSetupMilestones.hpp"
#include "GraphQLClient/GraphQLAppMetadataClient.hpp"
#include "GraphQLClient/GraphQLDeviceClient.hpp"
#include "GraphQLClient/GraphQLOfflineCache.hpp"
#include "GraphQLClient/GraphQLPasskeyRegistrationClient.hpp"
#include "GraphQLClient/GraphQLPersonClient.hpp"
#include "GraphQLClient/GraphQLPersonalPasskeyClient.hpp"
#include "Kavori/AppVersion.hpp"
#include "MacCore/AppGroupDetailedDiagnosticsStore.hpp"
#include "MacCore/AppGroupDiagnosticsSharing.hpp"
#include "MacCore/PasskeyAssertionAnswered.hpp"
#include "MacCore/PasskeyAssertionLock.hpp"
#include "MacCore/ProviderStartNote.hpp"
#include "MacCore/RejectedSessionNote.hpp"
#include "MacCore/ReportPorts.hpp"
#include "MacCore/ReportedBuild.hpp"
#include "Passkeys/ASCredentialIdentityStoreAdapter.hpp"
#include "Passkeys/DeviceCheckAppAttestProvider.hpp"
#include "Passkeys/UnattestedPersonalPasskeyRegistration.hpp"
#include "auth/SessionStore.hpp"
#include "device-lock/LAContextAuthenticator.hpp"
#include "device/DeviceIdStore.hpp"
#include "device/DeviceMetadata.hpp"
#include "device/InstallIdStore.hpp"
#include "keychain/SharedKeychainAccessGroup.hpp"
#include "platform/AppGroupCredentialIdentityStore.hpp"
#include "platform/Calendar.hpp"
#include "platform/CurlHTTPClient.hpp"
#include "platform/EnvelopeReportingClient.hpp"
#include "platform/FileNotifyCenter.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/NoAppAttestService.hpp"

namespace kavori {
namespace {

// Reads the install id, making it on the first read; a failed read is none.
asio::awaitable<std::optional<std::string>> installIdOrNone(
    std::shared_ptr<KeychainInstallIdStore> store) {
  try {
    co_return co_await store->installId();
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// Hands on what `source` yields, newest only, until its task is cancelled,
// which ends `source` too.
Task<void> feed(Executor core, AsyncStream<std::monostate> source,
                AsyncStream<std::monostate>::Continuation into) {
  auto body = [source = std::move(source), into]() mutable -> asio::awaitable<void> {
    for (;;) {
      const std::optional<std::monostate> signal = co_await source.next();
      if (!signal) break;
      into.yield(std::monostate{});
    }
    into.finish();
  };
  return Task<void>::spawn(std::move(core), std::move(body));
}

}  // namespace

const std::string& Composition::signingReason() {
  static const std::string reason = "Sign in with your passkey";
  return reason;
}

std::string Composition::passkeySheetAuthDomain(const Configuration& configuration) {
  if (configuration.authDomain) return *configuration.authDomain;
  return configuration.authBaseURL.host();
}

std::shared_ptr<UserDefaults> Composition::appGroupDefaults() const {
  // Each user opens the suite for itself; all of them name the same file.
  try {
    return std::make_shared<FileUserDefaults>(platform.directories.kavoriConfig(),
                                              configuration.appGroup);
  } catch (const std::exception& e) {
    platform.fatal("The app group's user defaults \"" + configuration.appGroup +
                   "\" cannot be opened: " + e.what());
  }
  throw std::logic_error("the fatal-error handler returned");
}

Pause Composition::pause() const {
  return pauseOn(platform.clock, pauseSeconds);
}

OpenAtLogin Composition::openAtLogin() const {
  const std::shared_ptr<Clock> clock = platform.clock;
  return OpenAtLogin(platform.ports.loginItem,
                     std::make_shared<UserDefaultsSetupMilestones>(platform.appDefaults),
                     [clock] { return clock->now(); });
}

std::shared_ptr<Composition> Composition::build(Platform given) {
  auto c = std::make_shared<Composition>();
  c->platform = std::move(given);
  const Platform& p = c->platform;
  WorkerPool& workers = *p.workers;
  const std::shared_ptr<Clock> clock = p.clock;
  const auto now = [clock] { return clock->now(); };

  // The configuration, the keychain and the app's store in it.
  c->configuration = Configuration::read(*p.bundle, p.fatal);
  const Configuration& configuration = c->configuration;
  c->accessGroup =
      SharedKeychainAccessGroup::keychainAccessGroup(configuration.appGroup, *p.bundle);
  c->keychain = Keychain::forUser(p.directories.kavoriData(), p.random);
  c->enclave = std::make_shared<SecureEnclave>(c->keychain, p.authentication.verifier);
  c->secureStore = std::make_shared<ServiceScopedKeychainStore>(
      appService, c->accessGroup, KeychainItemAPI::over(c->keychain), workers);
  c->container = p.directories.appGroupContainer(configuration.appGroup);
  try {
    // From the data home down, never through a link (Paths.hpp).
    createPrivateDirectory(c->container, p.directories.dataHome);
  } catch (const std::exception& e) {
    p.fatal("The app group's container " + c->container.string() + " cannot be found: " + e.what());
  }
  c->urlSession = std::make_shared<CurlHTTPClient>(workers);

  // Diagnostics: the reporter only with a destination.
  {
    const std::shared_ptr<UserDefaults> defaults = c->appGroupDefaults();
    const DetailedDiagnostics detailed(std::make_shared<AppGroupDetailedDiagnosticsStore>(defaults),
                                       now, p.random);
    auto sharing = std::make_shared<AppGroupDiagnosticsSharing>(defaults, detailed);
    if (!configuration.diagnostics) {
      c->diagnostics = std::make_shared<NoDiagnostics>();
    } else {
      auto client = std::make_shared<EnvelopeReportingClient>(EnvelopeReportingClient::Ports{
          .http = c->urlSession,
          .clock = clock,
          .random = p.random,
          .queueDirectory = p.directories.kavoriData() / "reports" / "app",
          .bundleInfo = p.bundle->infoDictionary()});
      auto reporter =
          std::make_shared<ReportingDiagnostics>(*configuration.diagnostics, DiagnosticsTarget::app,
                                                 sharing, client, p.bundle, clock, p.core);
      auto installIds = std::make_shared<KeychainInstallIdStore>(c->secureStore, p.random);
      c->diagnostics = AppGroupDiagnosticsSharing::start(
          reporter, [installIds] { return installIdOrNone(installIds); });
      c->detailedReporting = DetailedReporting{reporter, detailed};
    }
  }

  // The session: its store, the token endpoint, the renewals, the manager.
  auto sessionStore = std::make_shared<SessionStore>(c->secureStore, c->enclave);
  c->auth = std::make_shared<AuthOverHTTP>(configuration.authBaseURL, c->urlSession, now, clock,
                                           p.random);
  c->renewals = std::make_shared<SessionRenewals>(c->auth);
  c->sessions = SessionManager::make(p.core, sessionStore, c->renewals, c->auth, tokenSkew, now);

  // The device's passkeys and their rows.
  const std::string& reason = signingReason();
  c->keys = std::make_shared<SecureEnclaveDeviceKeyStore>(
      c->accessGroup, reason,
      []() -> asio::awaitable<DeviceConfirmation> {
        co_return DeviceConfirmation::biometricOrPasscode;
      },
      KeychainItemAPI::over(c->keychain),
      DeviceKeyPlatform{c->enclave, p.authentication.verifier, &workers});
  c->rows =
      std::make_shared<AppGroupUserDefaultsPasskeyIdentityStore>(c->appGroupDefaults(), workers);

  // One GraphQL facade over the session manager and a response store that
  // nothing opens; every client is made over it.
  c->graphQL.emplace(KavoriGraphQL::endpoint(configuration.apiBaseURL), c->sessions,
                     GraphQLOfflineCache::inMemory(clock),
                     KavoriGraphQL::Platform{c->urlSession, clock, p.random, p.host});
  auto deviceIds = std::make_shared<KeychainDeviceIdStore>(c->secureStore);
  c->memory = p.ports.memory;
  auto registrations = std::make_shared<GraphQLPasskeyRegistrationClient>(
      *c->graphQL, GraphQLPasskeyRegistrationClient::AppleAttestationMethod::macApp);
  auto people = std::make_shared<GraphQLPersonClient>(*c->graphQL, p.core);

  // No App Attest service here: passkeys go unattested, under the one
  // reason the reports and the server know, and setup never asks for it.
  auto appAttestProvider = std::make_shared<DeviceCheckAppAttestProvider>(
      [] { return false; }, std::make_shared<NoAppAttestService>());
  c->attestation = MacAttestation::withoutAppAttestService();
  auto authenticator = std::make_shared<LAContextAuthenticator>(p.authentication.context, workers);
  c->passkeys = std::make_shared<ProfessionalPasskeys>(
      registrations, people, appAttestProvider, c->attestation, c->keys, c->rows,
      std::make_shared<ASCredentialIdentityStoreAdapter>(
          std::make_shared<AppGroupCredentialIdentityStore>(c->container), workers),
      c->sessions, deviceIds, authenticator, configuration.environmentLabel, c->diagnostics, p.core,
      p.random);

  c->appSession = std::make_shared<AppSession>(c->sessions, c->passkeys, c->memory,
                                               RejectedSessionNote(c->appGroupDefaults()),
                                               c->diagnostics, p.core);

  // The update objects, only when the bundle names a feed. The updater
  // lives in the composition, so it can reach back to it.
  Composition* const composition = c.get();
  auto quitApp = [composition] {
    if (composition->quitApp) composition->quitApp();
  };
  std::optional<UpdatePorts> updatePorts;
  if (p.ports.updates) updatePorts = p.ports.updates(std::move(quitApp));
  if (updatePorts) {
    auto selfUpdate = std::make_shared<SelfUpdate>(
        updatePorts->update, updatePorts->feed,
        PasskeyAssertionLock::inAppGroupContainer(c->container), clock, p.core);
    auto check = std::make_shared<UpdateCheck>(updatePorts->feed, updatePorts->update, now);
    c->updates = SelfUpdates{selfUpdate, check, updatePorts->willTerminate};
  }

  auto devices = std::make_shared<GraphQLDeviceClient>(*c->graphQL);
  c->catchUp = std::make_shared<CatchUp>(c->passkeys, c->appSession, c->sessions, devices,
                                         deviceIds, p.appDefaults, clock,
                                         Calendar(p.host->timeZoneIdentifier()), p.core);
  c->pages = std::make_shared<PublishedPageStore>(
      p.core, std::make_shared<GraphQLAppMetadataClient>(*c->graphQL), p.appDefaults);

  if (c->updates) {
    const std::shared_ptr<SelfUpdate> selfUpdate = c->updates->selfUpdate;
    auto restarts = [selfUpdate] { return selfUpdate->restartAtQuietMoments(); };
    c->quietRestarts = Task<void>::spawn(p.core, std::move(restarts));
  }
  return c;
}

std::shared_ptr<DiagnosticsReports> Composition::makeReports() const {
  if (!configuration.diagnostics || !detailedReporting) return nullptr;
  const Platform& p = platform;
  ReportPorts ports{
      .build = ReportedBuild{.bundleIdentifier = AppVersion::bundleIdentifier(*p.bundle),
                             .version = AppVersion::shortVersion(*p.bundle),
                             .build = AppVersion::buildNumber(*p.bundle),
                             .environment = configuration.diagnostics->environment},
      .deviceIds = std::make_shared<KeychainDeviceIdStore>(secureStore),
      .loginItem = p.ports.loginItem,
      .keys = keys,
      .authenticator =
          std::make_shared<LAContextAuthenticator>(p.authentication.context, *p.workers),
      .appAttest = p.ports.appAttest,
      .mac = p.ports.thisMac};
  return std::make_shared<DiagnosticsReports>(detailedReporting->detailed, std::move(ports),
                                              detailedReporting->reporter);
}

std::shared_ptr<MenuBar> Composition::makeMenuBar(
    std::shared_ptr<SetupOpening> setupOpening) const {
  const Platform& p = platform;
  return std::make_shared<MenuBar>(
      sessions, memory, p.ports.providerSwitch, rows, catchUp,
      updates ? updates->selfUpdate : nullptr, updates ? updates->check : nullptr,
      std::move(setupOpening), appSession, std::make_shared<const OpenAtLogin>(openAtLogin()),
      diagnostics, makeReports(),
      // The person's current calendar, at each use: the zone may change
      // during a run.
      [host = p.host] { return Calendar(host->timeZoneIdentifier()); }, p.core);
}

Composition::Run Composition::makeRun(std::shared_ptr<MenuBar> menuBar,
                                      std::shared_ptr<SetupOpening> setupOpening) const {
  const Platform& p = platform;
  const PasskeyAssertionAnswered answered(configuration.appGroup,
                                          std::make_shared<FileNotifyCenter>(container));
  auto [answers, intoAnswers] = AsyncStream<std::monostate>::make(StreamBuffering::newest(1));
  auto [wakes, intoWakes] = AsyncStream<std::monostate>::make(StreamBuffering::newest(1));
  Run made;
  made.feeds.push_back(feed(p.core, answered.answers(), intoAnswers));
  made.feeds.push_back(feed(p.core, p.ports.wakes->wakes(), intoWakes));
  made.run = std::make_shared<AppRun>(std::move(menuBar), std::move(setupOpening), sessions,
                                      appSession, ProviderStartNote(appGroupDefaults()), catchUp,
                                      std::move(answers), std::move(wakes), p.clock, p.core);
  return made;
}

asio::awaitable<std::shared_ptr<Setup>> Composition::makeSetup(SetupAnchor anchor) const {
  const Platform& p = platform;
  const CoreBridge bridge = *p.bridge;
  // The sheet's dialog is the GUI thread's: made there, and let go of there
  // when the flow lets go of the sheet.
  auto makeSheet = [factory = p.ports.passkeySheet, domain = passkeySheetAuthDomain(configuration),
                    anchor, bridge]() -> std::shared_ptr<PasskeySheet> {
    std::shared_ptr<PasskeySheet> made = factory(domain, anchor);
    PasskeySheet* const sheet = made.get();
    return std::shared_ptr<PasskeySheet>(sheet, [made, bridge](PasskeySheet*) mutable {
      bridge.toGui([made = std::move(made)]() mutable { made.reset(); });
    });
  };
  const std::shared_ptr<PasskeySheet> sheet = co_await bridge.onGui(std::move(makeSheet));

  WorkerPool& workers = *p.workers;
  auto authenticator = std::make_shared<LAContextAuthenticator>(p.authentication.context, workers);
  SetupRequirements requirements(p.ports.appAttest, attestation, authenticator, pause());

  const std::shared_ptr<const SecureEnclave> sessionEnclave = enclave;
  // Session keys stay in software while the device master key cannot be had.
  auto mintSessionKey = [sessionEnclave] {
    return SessionKey::mint(sessionEnclave->isAvailable(), sessionEnclave);
  };
  SignIn signIn(appSession, auth, sheet, std::move(mintSessionKey), diagnostics, p.random, p.core);

  const std::shared_ptr<const Bundle> bundle = p.bundle;
  const std::shared_ptr<const HostInfo> host = p.host;
  const std::shared_ptr<const DeviceModelNaming> namer = p.ports.modelName;
  DeviceRegistration device(
      std::make_shared<GraphQLDeviceClient>(*graphQL),
      std::make_shared<KeychainInstallIdStore>(secureStore, p.random),
      std::make_shared<KeychainDeviceIdStore>(secureStore),
      UnattestedPersonalPasskeyRegistration(
          std::make_shared<GraphQLPersonalPasskeyClient>(*graphQL), keys, p.random),
      [bundle, host, namer] { return DeviceMetadata::current(*bundle, *host, namer.get()); },
      diagnostics, p.random, p.core);

  co_return Setup::make(std::move(requirements), std::move(signIn), std::move(device), catchUp,
                        passkeys, appSession, p.ports.providerSwitch, openAtLogin(), pause(),
                        diagnostics, p.random, p.core);
}

}  // namespace kavori
