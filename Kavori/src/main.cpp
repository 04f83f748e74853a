// The menu-bar app's entry. In order: the launch is classified (which
// consumes "StartedByUpdate"), the person's app is claimed (a later start
// hands its kind to the app that runs and ends here), the quit signals are
// taken, and then the GUI thread runs Qt's event loop while the core
// executor runs the app on a thread of its own.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLatin1String>
#include <QMetaObject>
#include <QQmlEngine>
#include <QUrl>

#include <asio/io_context.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "AppFoundation/Configuration.hpp"
#include "Kavori/AppAutostartEntry.hpp"
#include "Kavori/AppLog.hpp"
#include "Kavori/AppShell.hpp"
#include "Kavori/AppVersion.hpp"
#include "Kavori/DSTokens.hpp"
#include "Kavori/DesktopAnnouncer.hpp"
#include "Kavori/DesktopAppearance.hpp"
#include "Kavori/DesktopPasteboard.hpp"
#include "Kavori/DeviceCheckAppAttestSupport.hpp"
#include "Kavori/KavoriApplication.hpp"
#include "Kavori/LaunchKind.hpp"
#include "Kavori/LibFido2.hpp"
#include "Kavori/LocalDates.hpp"
#include "Kavori/MacModelName.hpp"
#include "Kavori/MenuBarExtra.hpp"
#include "Kavori/MenuBarSettings.hpp"
#include "Kavori/PopoverSettingsModel.hpp"
#include "Kavori/QtGuiQueue.hpp"
#include "Kavori/QuickProviderSwitchWindows.hpp"
#include "Kavori/QuickSecurityKeyPrompt.hpp"
#include "Kavori/QuitSignals.hpp"
#include "Kavori/SecurityKeyBackEnd.hpp"
#include "Kavori/SignedUpdater.hpp"
#include "Kavori/SingleInstance.hpp"
#include "Kavori/StartupApplicationsSettings.hpp"
#include "Kavori/SystemPasskeyProviderSwitch.hpp"
#include "Kavori/SystemPasskeySheet.hpp"
#include "Kavori/SystemThisMac.hpp"
#include "Kavori/SystemUpdateFeed.hpp"
#include "Kavori/UIModule.hpp"
#include "Kavori/UserDefaultsSetupMemory.hpp"
#include "Kavori/UsersSettings.hpp"
#include "MacCore/AutostartLoginItem.hpp"
#include "QuickSetupWindowHost.hpp"
#include "platform/AppGroupCredentialIdentityStore.hpp"
#include "platform/Clock.hpp"
#include "platform/CurlHTTPClient.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/HostInfo.hpp"
#include "platform/LocalAuthenticationServices.hpp"
#include "platform/LogindSystemWakes.hpp"
#include "platform/NoAppAttestService.hpp"
#include "platform/Random.hpp"

#ifdef KAVORI_LOCAL_BACKEND
#include "Kavori/SoftwarePhoneBackEnd.hpp"
#endif
#ifdef KAVORI_TEST_BUILD
#include "TestControl.hpp"
#endif

namespace {

using namespace kavori;

// Printed, then a plain exit: a configuration that cannot work is no crash.
constexpr int cannotStart = 70;

[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "Kavori: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(cannotStart);
}

// Chosen when the program is built; the shipped program has no other.
LocalAuthenticationServices localAuthentication(
    [[maybe_unused]] const UserDirectories& directories) {
#ifdef KAVORI_TEST_BUILD
  return LocalAuthenticationServices::simulated(directories);
#else
  return LocalAuthenticationServices::system();
#endif
}

// Where the sign-in's passkey comes from: a security key; in a build for the
// local back end (never a release build), that back end's software phone,
// whose state folder the build writes into the bundle.
std::shared_ptr<PasskeySheetBackEnd> sheetBackEnd([[maybe_unused]] const Bundle& bundle,
                                                  const CoreBridge& bridge, SetupAnchor anchor,
                                                  WorkerPool& workers,
                                                  const std::shared_ptr<Clock>& clock) {
#ifdef KAVORI_LOCAL_BACKEND
  const auto info = bundle.infoDictionary();
  const auto state = info ? info->find("LocalBackendState") : PlistDictionary::const_iterator{};
  if (info && state != info->end() && state->second.asString()) {
    return std::make_shared<SoftwarePhoneBackEnd>(*state->second.asString(), workers);
  }
  AppLog::logger("Launch").error(
      "This build is for the local back end, but its bundle names no \"LocalBackendState\"");
#endif
  auto prompt = std::make_shared<QuickSecurityKeyPrompt>(bridge, std::move(anchor));
  return std::make_shared<SecurityKeyBackEnd>([] { return std::make_shared<LibFido2>(); }, prompt,
                                              workers, clock);
}

// The update objects of a bundle that names a feed; nothing otherwise.
std::optional<UpdatePorts> updatePorts(const DirectoryBundle& bundle,
                                       const UserDirectories& directories,
                                       const std::shared_ptr<UserDefaults>& appDefaults,
                                       const std::string& suite, const CoreBridge& bridge,
                                       WorkerPool& workers, const std::shared_ptr<Clock>& clock,
                                       std::function<void()> quitApp) {
  const auto downloaded = std::make_shared<DownloadedUpdate>();
  const auto http = std::make_shared<CurlHTTPClient>(workers);
  const SignedUpdater::Host host{bundle.bundleURL(), directories.kavoriConfig(), suite};
  WorkerPool* pool = &workers;
  const Executor core = bridge.core();
  const std::shared_ptr<SystemUpdateFeed> feed = SystemUpdateFeed::make(
      bundle, downloaded, appDefaults, clock,
      [host, http, pool, core, clock, quitApp](const std::string& url, UpdateDriver& driver) {
        return std::make_unique<SignedUpdater>(url, driver, host, http, *pool, core, clock,
                                               quitApp);
      });
  if (!feed) return std::nullopt;
  return UpdatePorts{downloaded, feed, [feed] { feed->applicationWillTerminate(); }};
}

// The desktop's side of the app. Made on the GUI thread, where the windows
// among them belong.
SystemPorts systemPorts(const std::shared_ptr<const DirectoryBundle>& bundle,
                        const UserDirectories& directories, const Configuration& configuration,
                        const std::shared_ptr<UserDefaults>& appDefaults, const std::string& suite,
                        const std::shared_ptr<const HostInfo>& host, const CoreBridge& bridge,
                        WorkerPool& workers, const std::shared_ptr<Clock>& clock) {
  const auto credentials = std::make_shared<AppGroupCredentialIdentityStore>(
      directories.appGroupContainer(configuration.appGroup));
  const std::string desktopFileId =
      AppVersion::bundleIdentifier(*bundle).value_or(AppLog::subsystem);
  WorkerPool* pool = &workers;
  return SystemPorts{
      .appAttest =
          std::make_shared<DeviceCheckAppAttestSupport>(std::make_shared<NoAppAttestService>()),
      .providerSwitch = std::make_shared<SystemPasskeyProviderSwitch>(
          credentials, std::make_shared<QuickProviderSwitchWindows>(credentials, bridge), workers),
      .loginItem = std::make_shared<AutostartLoginItem>(
          appAutostartEntry(directories, bundle->bundleURL(), desktopFileId), workers),
      .thisMac = std::make_shared<SystemThisMac>(host),
      .modelName = std::make_shared<MacModelName>(),
      .wakes = std::make_shared<LogindSystemWakes>(),
      .memory = std::make_shared<UserDefaultsSetupMemory>(appDefaults),
      .passkeySheet =
          [bundle, bridge, pool, clock](std::string authDomain, SetupAnchor anchor) {
            return std::make_shared<SystemPasskeySheet>(
                std::move(authDomain),
                sheetBackEnd(*bundle, bridge, std::move(anchor), *pool, clock));
          },
      .updates =
          [bundle, directories, appDefaults, suite, bridge, pool,
           clock](std::function<void()> quitApp) {
            return updatePorts(*bundle, directories, appDefaults, suite, bridge, *pool, clock,
                               std::move(quitApp));
          }};
}

// A published page in the person's browser. The addresses come from the
// server: only a web page is opened, never another kind of address whose
// handler the desktop would start.
void openInBrowser(const std::string& address) {
  const QUrl url(QString::fromStdString(address));
  if (url.isValid() &&
      (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
    QDesktopServices::openUrl(url);
  else
    AppLog::logger("Settings").error("Not a web page, left unopened: {}", {priv(address)});
}

// The delegate's menu-bar model, made on the core on first use.
asio::awaitable<std::shared_ptr<MenuBar>> menuBarOf(std::shared_ptr<AppDelegate> delegate) {
  co_return delegate->menuBar();
}

}  // namespace

int main(int argc, char** argv) {
  // A peer that goes away mid-write must not end the app.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto bundle = std::make_shared<DirectoryBundle>(DirectoryBundle::main());
  const UserDirectories directories = UserDirectories::fromEnvironment();

  // The app's own defaults: its standard suite, named for its bundle.
  const std::string suite = AppVersion::bundleIdentifier(*bundle).value_or(AppLog::subsystem);
  std::shared_ptr<UserDefaults> appDefaults;
  try {
    appDefaults = std::make_shared<FileUserDefaults>(directories.kavoriConfig(), suite);
  } catch (const std::exception& e) {
    stop(std::string("the app's user defaults cannot be opened: ") + e.what());
  }
  const AppStart start = LaunchKind::current(*appDefaults, arguments);

  // Before any thread is started, so that every thread takes the signals
  // the same way, and before the claim: once the app listens for later
  // starts, a quit signal is a quit request, where one that came between the
  // claim and this ended the app outright (status 130 for SIGINT). A signal
  // to a start that hands over is let go of with it.
  QuitSignals signals;
  std::optional<SingleInstance> instance;
  const std::filesystem::path runtime =
      SingleInstance::folderIn(directories, std::getenv("XDG_RUNTIME_DIR"));
  try {
    auto claimed = SingleInstance::claim(runtime, start);
    if (std::holds_alternative<SingleInstance::HandedOver>(claimed)) return 0;
    instance.emplace(std::move(std::get<SingleInstance>(claimed)));
  } catch (const SingleInstanceError& e) {
    stop(e.what());
  }

  // Before Qt's application, which it outlives: jobs for the GUI thread that
  // were still queued when the loop ended go with the application, and may
  // hold waits of the core that then post their end to it.
  asio::io_context io;
  // The app has no window it must keep open: it ends only by its quit path.
  KavoriApplication qt(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // The views' colours, curves and fonts, in step with the desktop.
  DSTokens tokens(qt.pointerDriven());
  DesktopAppearance appearance(QDBusConnection::sessionBus());
  appearance.drive(tokens);
  WorkerPool workers(4);
  QtGuiQueue gui(&qt);
  const CoreBridge bridge(io.get_executor(), gui.post());
  const FatalErrorHandler fatal = [](const std::string& message) { stop(message); };
  const auto clock = std::make_shared<SystemClock>();
  const auto host = std::make_shared<SystemHostInfo>();
  const Configuration configuration = Configuration::read(*bundle, fatal);

  // The setup windows' engine.
  QQmlEngine views;
  UIModule::addTo(views, tokens);
#ifdef KAVORI_TEST_BUILD
  TestControl control(runtime);
#endif

  {
    // The tray icon and its popover, made on the GUI thread once the core
    // has made the menu-bar model; until then a request to open the
    // popover has nothing to open.
    std::unique_ptr<MenuBarExtra> extra;
    // Once the loop has ended the views are gone for good: a menu-bar model
    // that comes later (while the app winds down) is shown by nothing.
    bool viewsGone = false;
    auto openPopover = [&extra] {
      if (extra)
        extra->openPopover();
      else
        AppLog::logger("MenuBar").fault("No status item button to open the popover with");
    };
    const auto setupWindows = std::make_shared<QuickSetupWindowHost>(
        views, tokens, bridge, [] { UsersSettings::open(); }, std::move(openPopover));
    AppShell shell(
        io, workers, bridge,
        Composition::Platform{.bundle = bundle,
                              .directories = directories,
                              .authentication = localAuthentication(directories),
                              .workers = &workers,
                              .core = io.get_executor(),
                              .bridge = &bridge,
                              .clock = clock,
                              .random = std::make_shared<SystemRandom>(),
                              .host = host,
                              .appDefaults = appDefaults,
                              .ports = systemPorts(bundle, directories, configuration, appDefaults,
                                                   suite, host, bridge, workers, clock),
                              .fatal = fatal},
        setupWindows, std::move(*instance), signals,
        // Queued to the GUI thread's loop: a quit asked for from the core
        // before that loop runs (a signal right after the app listens) waits
        // for it, where exit() called then would be dropped and the app run on.
        [&qt] {
          QMetaObject::invokeMethod(
              &qt, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        });
    const std::shared_ptr<AppDelegate> delegate = shell.delegate();
    const auto thisComputer = std::make_shared<SystemThisMac>(host);
    DesktopAnnouncer announcer;
    DesktopPasteboard pasteboard;
    std::unique_ptr<PopoverSettingsModel> settings;
    auto makeMenuBar = [delegate] { return menuBarOf(delegate); };
    auto showMenuBar = [&](std::shared_ptr<MenuBar> menuBar) {
      if (viewsGone) return;
      PopoverSettingsModel::Platform platform{
          .clock = *clock,
          .announcer = announcer,
          .pasteboard = pasteboard,
          .dates =
              [host] { return LocalDates(host->localeIdentifier(), host->timeZoneIdentifier()); },
          .version = VersionTexts{AppVersion::shortVersion(*bundle), AppVersion::text(*bundle)},
          .hostName = [thisComputer] { return thisComputer->computerName().value_or(""); },
          .openURL = openInBrowser,
          .hasLoginItems = [] { return StartupApplicationsSettings::isAvailable(); },
          .openLoginItems = [] { StartupApplicationsSettings::open(); },
          .requestQuit = [&shell] { shell.requestQuit(); }};
      settings = std::make_unique<PopoverSettingsModel>(
          bridge, std::make_shared<MenuBarSettings>(menuBar, shell.composition()->pages),
          std::move(platform));
      auto computerName = [thisComputer] {
        return QString::fromStdString(thisComputer->computerName().value_or(""));
      };
      extra =
          std::make_unique<MenuBarExtra>(bridge, tokens, *clock, MenuBarExtra::Model::of(menuBar),
                                         std::move(computerName), settings.get());
    };
    bridge.post(std::move(makeMenuBar), std::move(showMenuBar));
    shell.launch(start, [&extra] {
      if (extra) extra->reopened();
    });
    qt.exec();
    // The views go first: what they follow on the core ends with them.
    viewsGone = true;
    extra.reset();
    settings.reset();
    setupWindows->letGoOfWindows();
    // Jobs the core posts while it winds down still run: a sheet that the
    // setup made or lets go of on this thread, say.
    shell.stop([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    // What is let go of now goes at once, on this thread, instead of into a
    // loop that no longer runs.
    gui.close();
  }
  return 0;
}
