// The app's composition against the local back end, end to end: set up as
// the setup window drives it, the first passes, the menu bar, the extension
// answering a site, and the sign-out. Only in builds for the local back end,
// whose software phone answers the sign-in.
#ifdef KAVORI_LOCAL_BACKEND

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <asio/io_context.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Kavori/AppAutostartEntry.hpp"
#include "Kavori/Composition.hpp"
#include "Kavori/DeviceCheckAppAttestSupport.hpp"
#include "Kavori/MacModelName.hpp"
#include "Kavori/QuickProviderSwitchWindows.hpp"
#include "Kavori/SoftwarePhoneBackEnd.hpp"
#include "Kavori/SystemPasskeyProviderSwitch.hpp"
#include "Kavori/SystemPasskeySheet.hpp"
#include "Kavori/SystemThisMac.hpp"
#include "Kavori/UserDefaultsSetupMemory.hpp"
#include "Kavori/testing/QuickWindows.hpp"
#include "MacCore/AutostartLoginItem.hpp"
#include "ProviderComputer.hpp"
#include "SiteRequest.hpp"
#include "auth/SessionStore.hpp"
#include "platform/AppGroupCredentialIdentityStore.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/HostInfo.hpp"
#include "platform/NoAppAttestService.hpp"
#include "platform/Random.hpp"
#include "platform/SimulatedDevice.hpp"
#include "platform/SystemWakes.hpp"
#include "testing/LocalBackend.hpp"
#include "testing/ManualClock.hpp"
#include "testing/ScriptedSetupWindow.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

const fs::path extension = KAVORI_PROVIDER_UNDER_TEST;
[[maybe_unused]] const ::testing::Environment* const quickApplication =
    ::testing::AddGlobalTestEnvironment(new testing::QuickApplication);

// No system bus here: no wakes.
struct NoWakes final : SystemWakes {
  AsyncStream<std::monostate> wakes() override {
    auto [stream, continuation] = AsyncStream<std::monostate>::make(StreamBuffering::newest(1));
    continuation.finish();
    return std::move(stream);
  }
};

// A computer of its own, in a temporary home that the extension shares: the
// app's composition over the desktop's ports (the provider switch's windows
// on Qt's offscreen platform), the passkey sheet through the back end's
// software phone, and the simulated device, with a password, confirming at
// once. The core executor and Qt's events both run on the test's thread.
class EndToEndTest : public ::testing::Test {
 protected:
  EndToEndTest() {
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", directories.dataHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", directories.configHome.c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    SimulatedDevice device;
    device.passcode = true;
    device.verification = SimulatedDevice::Verification::success;
    device.write(SimulatedDevice::defaultFile(directories));

    const fs::path container = directories.appGroupContainer(appGroup);
    const auto credentials = std::make_shared<AppGroupCredentialIdentityStore>(container);
    switchWindows = std::make_shared<QuickProviderSwitchWindows>(credentials, bridge);
    const auto appDefaults =
        std::make_shared<FileUserDefaults>(directories.kavoriConfig(), "org.kavori.macos");
    const auto host = std::make_shared<SystemHostInfo>();
    WorkerPool* pool = &workers;
    const fs::path phoneState = backend.stateFolder();
    SystemPorts ports{
        .appAttest =
            std::make_shared<DeviceCheckAppAttestSupport>(std::make_shared<NoAppAttestService>()),
        .providerSwitch =
            std::make_shared<SystemPasskeyProviderSwitch>(credentials, switchWindows, workers),
        .loginItem = std::make_shared<AutostartLoginItem>(
            appAutostartEntry(directories, home.path() / "Kavori.app", "org.kavori.macos"),
            workers),
        .thisMac = std::make_shared<SystemThisMac>(host),
        .modelName = std::make_shared<MacModelName>(),
        .wakes = std::make_shared<NoWakes>(),
        .memory = std::make_shared<UserDefaultsSetupMemory>(appDefaults),
        .passkeySheet =
            [pool, phoneState](std::string authDomain, SetupAnchor) {
              return std::make_shared<SystemPasskeySheet>(
                  std::move(authDomain), std::make_shared<SoftwarePhoneBackEnd>(phoneState, *pool));
            },
        .updates = {}};
    const PlistDictionary info{{"CFBundleIdentifier", "org.kavori.macos"},
                               {"CFBundleShortVersionString", "1.4"},
                               {"CFBundleVersion", "212"},
                               {"APIBaseURL", backend.apiBaseURL().absoluteString()},
                               {"AuthBaseURL", backend.authBaseURL().absoluteString()},
                               {"AuthDomain", backend.authDomain()},
                               {"AppGroup", appGroup}};
    composition = Composition::build(Composition::Platform{
        .bundle = std::make_shared<InMemoryBundle>(info),
        .directories = directories,
        .authentication = LocalAuthenticationServices::simulated(directories),
        .workers = &workers,
        .core = io.get_executor(),
        .bridge = &bridge,
        .clock = clock,
        .random = std::make_shared<SystemRandom>(),
        .host = host,
        .appDefaults = appDefaults,
        .ports = std::move(ports),
        .fatal = [](const std::string& message) { throw std::runtime_error(message); }});
  }
  ~EndToEndTest() override {
    composition.reset();
    testing::runUntil(
        io, [] { return false; }, 200ms);
  }

  // Runs `body` on the core, with Qt's events, until it has ended.
  template <class Body>
  auto await(Body body) {
    using T = typename std::invoke_result_t<Body&>::value_type;
    const Task<T> task = Task<T>::spawn(io.get_executor(), std::move(body));
    EXPECT_TRUE(testing::runUntil(
        io, [&] { return task.isFinished(); }, 60s));
    return testing::runAsync(io, task.value());
  }
  SetupScreen screenOf(const std::shared_ptr<kavori::Setup>& setup) { return setup->screen(); }

  testing::LocalBackend backend;
  testing::TempDir home;
  UserDirectories directories{home.path() / "data", home.path() / "config"};
  const std::string appGroup = "group.org.kavori.app";
  asio::io_context io;
  // Real time: the passes and the sign-in wait only for the back end.
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  WorkerPool workers{4};
  CoreBridge bridge = testing::bridgeTo(io);
  std::shared_ptr<QuickProviderSwitchWindows> switchWindows;
  std::shared_ptr<Composition> composition;
};

TEST_F(EndToEndTest, SetUpSyncAnswerASiteAndSignOutAgainstTheLocalBackEnd) {
  // Setup, as its window drives it.
  auto make = [this] {
    return composition->makeSetup([] { return static_cast<QWindow*>(nullptr); });
  };
  const std::shared_ptr<kavori::Setup> setup = await(make);
  await([setup] { return setup->open(); });
  ASSERT_EQ(setup->screen(), SetupScreen::start(SetupScreen::StartStatus::idle));

  await([setup] { return setup->continueSetup(); });
  ASSERT_EQ(setup->screen(), SetupScreen::turnOn()) << "signed in, registered, the provider off";

  // The person turns the provider on in the prompt.
  const Task<void> turningOn =
      Task<void>::spawn(io.get_executor(), [setup] { return setup->turnOn(); });
  ASSERT_TRUE(testing::runUntil(io, [&] { return switchWindows->promptWindow() != nullptr; }));
  testing::click(switchWindows->promptWindow(), "turnOn");
  ASSERT_TRUE(testing::runUntil(
      io, [&] { return turningOn.isFinished(); }, 60s));
  ASSERT_TRUE(std::holds_alternative<SetupScreen::Ready>(setup->screen().value));
  await([setup] { return setup->done(true); });
  setup->closed();

  // The first pass registered one device passkey per Orbadge and relying
  // party, and the rows name them.
  auto passesEnded = [this] {
    const auto& state = composition->catchUp->pass().value;
    return !std::holds_alternative<PasskeyPassState::Registering>(state) &&
           !std::holds_alternative<PasskeyPassState::Listing>(state);
  };
  ASSERT_TRUE(testing::runUntil(io, passesEnded, 60s));
  ASSERT_TRUE(std::holds_alternative<PasskeyPassState::Idle>(composition->catchUp->pass().value));
  const PasskeyRows rows = await([this] { return composition->rows->read(); });
  std::set<std::pair<std::string, std::string>> slots;
  for (const PasskeyRow& row : rows.credentials) slots.insert({row.orbadgeId, row.rpId});
  EXPECT_EQ(slots, (std::set<std::pair<std::string, std::string>>{
                       {"orbadge-northwind", "northwind.example"},
                       {"orbadge-northwind", "intranet.northwind.example"},
                       {"orbadge-contoso", "contoso.example"}}));
  ASSERT_EQ(rows.credentials.size(), 3u);

  // The menu bar lists both Orbadges as ready.
  const auto menuBar = composition->makeMenuBar(
      std::make_shared<SetupOpening>(std::make_shared<testing::ScriptedSetupWindow>()));
  await([menuBar] { return menuBar->lookAgain(); });
  const MenuBarSnapshot shown = menuBar->shown();
  EXPECT_EQ(shown.status, MenuBarStatus::ready());
  ASSERT_EQ(shown.orbadges.size(), 2u);
  for (const OrbadgeRow& row : shown.orbadges) EXPECT_EQ(row.passkey, OrbadgeRow::Passkey::ready);

  // A site asks the extension; the back end's relying party verifies its
  // answer as the site would.
  const PasskeyRow& chosen = rows.credentials.front();
  const testing::SiteAnswer site = testing::askAsASite(extension, backend, chosen);
  const testing::RelyingPartyVerdict& verdict = site.verdict;
  EXPECT_TRUE(verdict.verified) << verdict.error;
  EXPECT_EQ(verdict.orbadgeId, chosen.orbadgeId);

  // Signing out revokes the grant and leaves no row and no key.
  const auto sessionStore =
      std::make_shared<SessionStore>(composition->secureStore, composition->enclave);
  const SessionLoad stored = await([sessionStore] { return sessionStore->load(); });
  ASSERT_TRUE(stored.session());
  await([menuBar] { return menuBar->signOut(); });
  EXPECT_TRUE(await([this] { return composition->rows->read(); }).credentials.empty());
  for (const PasskeyRow& row : rows.credentials) {
    const std::string id = row.credentialId;
    EXPECT_FALSE(await([this, id] { return composition->keys->hasKey(id); })) << id;
  }
  // The revocation goes out after the sign-out; the back end refuses the
  // session's refresh token once it has arrived.
  bool refused = false;
  // Real time only bounds a broken run.
  for (const auto deadline = std::chrono::steady_clock::now() + 60s;
       !refused && std::chrono::steady_clock::now() < deadline;) {
    try {
      const Session session = *stored.session();
      await([this, session] { return composition->auth->refresh(session); });
      std::this_thread::sleep_for(50ms);
    } catch (const std::exception&) {
      refused = true;
    }
  }
  EXPECT_TRUE(refused) << "the grant outlived the sign-out";
}

}  // namespace
}  // namespace kavori

#endif
