#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFoundation/Configuration.hpp"
#include "AppFoundation/Diagnostics.hpp"
#include "AppFoundation/PublishedPageStore.hpp"
#include "GraphQLClient/KavoriGraphQL.hpp"
#include "MacCore/AppAttestSupport.hpp"
#include "MacCore/AppRun.hpp"
#include "MacCore/AppSession.hpp"
#include "MacCore/AuthOverHTTP.hpp"
#include "MacCore/CatchUp.hpp"
#include "MacCore/DetailedDiagnostics.hpp"
#include "MacCore/DiagnosticsReports.hpp"
#include "MacCore/LoginItem.hpp"
#include "MacCore/MacAttestation.hpp"
#include "MacCore/MenuBar.hpp"
#include "MacCore/PasskeyProviderSwitch.hpp"
#include "MacCore/PasskeySheet.hpp"
#include "MacCore/PendingUpdate.hpp"
#include "MacCore/ProfessionalPasskeys.hpp"
#include "MacCore/SelfUpdate.hpp"
#include "MacCore/SessionRenewals.hpp"
#include "MacCore/Setup.hpp"
#include "MacCore/SetupMemory.hpp"
#include "MacCore/SetupOpening.hpp"
#include "MacCore/ThisMac.hpp"
#include "MacCore/UpdateCheck.hpp"
#include "MacCore/UpdateFeed.hpp"
#include "Passkeys/AppGroupUserDefaultsPasskeyIdentityStore.hpp"
#include "Passkeys/SecureEnclaveDeviceKeyStore.hpp"
#include "auth/SessionManager.hpp"
#include "device/DeviceModelNaming.hpp"
#include "diagnostics-reporting/ReportingDiagnostics.hpp"
#include "keychain/ServiceScopedKeychainStore.hpp"
#include "platform/Async.hpp"
#include "platform/Bundle.hpp"
#include "platform/Clock.hpp"
#include "platform/CoreBridge.hpp"
#include "platform/Fatal.hpp"
#include "platform/HTTPClient.hpp"
#include "platform/HostInfo.hpp"
#include "platform/Keychain.hpp"
#include "platform/LocalAuthenticationServices.hpp"
#include "platform/Paths.hpp"
#include "platform/Random.hpp"
#include "platform/SecureEnclave.hpp"
#include "platform/SystemWakes.hpp"
#include "platform/UserDefaults.hpp"

class QWindow;

namespace kavori {

// The window a setup flow's passkey sheet attaches to: its setup window, or
// none once that is gone. Called on the GUI thread.
using SetupAnchor = std::function<QWindow*()>;

// A downloaded update and the feed it comes from, for a bundle that names an
// update feed.
struct UpdatePorts {
  std::shared_ptr<PendingUpdate> update;
  std::shared_ptr<UpdateFeed> feed;
  // Told as the app quits: a ready update it never gave the go-ahead for is
  // put in place then.
  std::function<void()> willTerminate;
};

// The ports through which the app meets this computer's desktop, made by the
// app's entry. Value-like ports are shared by every user; the passkey sheet
// is made anew for each setup flow.
struct SystemPorts {
  std::shared_ptr<AppAttestSupport> appAttest;
  std::shared_ptr<PasskeyProviderSwitch> providerSwitch;
  std::shared_ptr<LoginItem> loginItem;
  std::shared_ptr<const ThisMac> thisMac;
  std::shared_ptr<const DeviceModelNaming> modelName;
  std::shared_ptr<SystemWakes> wakes;
  // Remembers the setup state in the app's own defaults.
  std::shared_ptr<SetupMemory> memory;
  // A new sheet for the auth domain, standing over the window the anchor
  // gives. Called on the GUI thread, where its windows belong; the
  // composition lets go of it there too.
  std::function<std::shared_ptr<PasskeySheet>(std::string authDomain, SetupAnchor anchor)>
      passkeySheet;
  // The update objects; nothing when the bundle names no update feed.
  // `quitApp` quits the app, once an installed update's relaunch waits for
  // it (on the core).
  std::function<std::optional<UpdatePorts>(std::function<void()> quitApp)> updates;
};

// The app's object graph: built once, before the app's loops start, in a
// fixed order; every long-lived object of the app is made here and handed
// its dependencies. The menu-bar model and the run object are made on
// request, and a setup flow for every setup window.
//
// Built on the thread that then runs nothing of it: its objects belong to
// the core executor from the first job that executor runs.
struct Composition {
  // What the graph is built over. The pool, the executor and the ports must
  // outlive the composition.
  struct Platform {
    std::shared_ptr<const Bundle> bundle;
    UserDirectories directories;
    LocalAuthenticationServices authentication;
    WorkerPool* workers = nullptr;
    Executor core;
    // The way to the GUI thread, for what lives there.
    const CoreBridge* bridge = nullptr;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<RandomSource> random;
    std::shared_ptr<const HostInfo> host;
    // The app's own defaults (the launch kind was read there already).
    std::shared_ptr<UserDefaults> appDefaults;
    SystemPorts ports;
    // Receives the fatal errors (a missing configuration key, the app
    // group's defaults or container); it must not return.
    FatalErrorHandler fatal;
  };

  // The update objects, present exactly when the bundle names a feed.
  struct SelfUpdates {
    std::shared_ptr<SelfUpdate> selfUpdate;
    std::shared_ptr<UpdateCheck> check;
    std::function<void()> willTerminate;
  };

  // The reporting adapter and the detailed-diagnostics period, present
  // exactly when a reporting destination is configured.
  struct DetailedReporting {
    std::shared_ptr<ReportingDiagnostics> reporter;
    DetailedDiagnostics detailed;
  };

  static constexpr const char* appService = "org.kavori.app";
  static constexpr TimeInterval tokenSkew = 60;
  static constexpr TimeInterval pauseSeconds = 2;

  // Builds everything, in order: the configuration, the keychain store of
  // "org.kavori.app" in the shared access group, the diagnostics (the
  // reporter started when a destination is configured), the session store,
  // the token endpoint, the renewals, the session manager, the key store,
  // the rows, the GraphQL facade over the session manager and an in-memory
  // response store, the setup memory, the registration and person clients,
  // the passkey facade, the app session, the update objects when the bundle
  // names a feed, the device client, the catch-up passes, the published
  // pages and, with the update objects, the quiet-moment restarts.
  static std::shared_ptr<Composition> build(Platform platform);

  // The menu-bar model, over the setup opening (made once, by the app).
  std::shared_ptr<MenuBar> makeMenuBar(std::shared_ptr<SetupOpening> setupOpening) const;
  // The run object and what feeds it: the extension's "assertion answered"
  // signals and the system's wakes come through tasks of their own, which
  // read the sources at once. Cancelling them ends the sources (the watches
  // behind them stop), whether or not the run ever got to read them.
  struct Run {
    std::shared_ptr<AppRun> run;
    std::vector<Task<void>> feeds;
  };
  // Over the menu bar and the setup opening (made once).
  Run makeRun(std::shared_ptr<MenuBar> menuBar, std::shared_ptr<SetupOpening> setupOpening) const;
  // A new setup flow, with a passkey sheet of its own over `anchor`, made on
  // the GUI thread; made for every new setup window. Called on the core.
  asio::awaitable<std::shared_ptr<Setup>> makeSetup(SetupAnchor anchor) const;
  // The detailed-diagnostics report sender; none without a reporting
  // destination.
  std::shared_ptr<DiagnosticsReports> makeReports() const;

  // The auth domain the passkey sheet signs in for: the configuration's,
  // else the auth base URL's host as written, else empty.
  static std::string passkeySheetAuthDomain(const Configuration& configuration);
  // "Sign in with your passkey", made once per process.
  static const std::string& signingReason();

  Platform platform;
  Configuration configuration;
  std::string accessGroup;
  std::shared_ptr<Keychain> keychain;
  std::shared_ptr<const SecureEnclave> enclave;
  std::shared_ptr<ServiceScopedKeychainStore> secureStore;
  std::shared_ptr<Diagnostics> diagnostics;
  std::optional<DetailedReporting> detailedReporting;
  std::shared_ptr<HTTPClient> urlSession;
  std::shared_ptr<AuthOverHTTP> auth;
  std::shared_ptr<SessionRenewals> renewals;
  std::shared_ptr<SessionManager> sessions;
  std::shared_ptr<SecureEnclaveDeviceKeyStore> keys;
  std::shared_ptr<AppGroupUserDefaultsPasskeyIdentityStore> rows;
  std::optional<KavoriGraphQL> graphQL;
  std::shared_ptr<SetupMemory> memory;
  MacAttestation attestation = MacAttestation::withoutAppAttestService();
  std::shared_ptr<ProfessionalPasskeys> passkeys;
  std::shared_ptr<AppSession> appSession;
  std::optional<SelfUpdates> updates;
  std::shared_ptr<CatchUp> catchUp;
  std::shared_ptr<PublishedPageStore> pages;
  // The quiet-moment restarts, running for the app's life.
  std::optional<Task<void>> quietRestarts;
  // How an installed update quits the app: set by the shell before the app
  // launches, called on the core.
  std::function<void()> quitApp;
  // The app group's container (the lock file, the notification, the system
  // credential list).
  std::filesystem::path container;

 private:
  std::shared_ptr<UserDefaults> appGroupDefaults() const;
  OpenAtLogin openAtLogin() const;
  Pause pause() const;
  Date now() const { return platform.clock->now(); }
};

}  // namespace kavori
