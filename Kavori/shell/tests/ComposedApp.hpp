#pragma once

// The app's composition over a temporary home, with the system ports
// scripted and virtual time: what the shell's tests build the app from.

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Kavori/Composition.hpp"
#include "platform/AsyncStream.hpp"
#include "platform/CoreBridge.hpp"
#include "platform/HostInfo.hpp"
#include "platform/Random.hpp"
#include "testing/Async.hpp"
#include "testing/InMemorySetupMemory.hpp"
#include "testing/ManualClock.hpp"
#include "testing/ManualGuiQueue.hpp"
#include "testing/ScriptedAppAttestSupport.hpp"
#include "testing/ScriptedLoginItem.hpp"
#include "testing/ScriptedPasskeyProviderSwitch.hpp"
#include "testing/ScriptedPasskeySheet.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestPendingUpdate.hpp"
#include "testing/TestUpdateFeed.hpp"

namespace kavori::testing {

// Facts of a computer that has them all.
struct FixedThisMac final : ThisMac {
  std::string osVersion() const override { return "12.0.0"; }
  std::optional<std::string> osBuild() const override { return "20240503"; }
  std::optional<std::string> model() const override { return "ThinkPad"; }
  std::optional<std::string> language() const override { return "en-GB"; }
  std::optional<std::string> computerName() const override { return "Ada's laptop"; }
  std::string userName() const override { return "ada"; }
  std::optional<std::string> homeDirectory() const override { return "/home/ada"; }
};

struct FixedModelName final : DeviceModelNaming {
  std::string modelName() const override { return "ThinkPad"; }
};

// Wakes the test sends.
struct ScriptedWakes final : SystemWakes {
  AsyncStream<std::monostate> wakes() override {
    auto [stream, continuation] = AsyncStream<std::monostate>::make(StreamBuffering::newest(1));
    wake = continuation;
    return std::move(stream);
  }
  AsyncStream<std::monostate>::Continuation wake;
};

// What the passkey sheets were made for.
struct MadeSheet {
  std::string authDomain;
  SetupAnchor anchor;
  std::shared_ptr<ScriptedPasskeySheet> sheet;
};

class ComposedApp : public ::testing::Test {
 public:
  ComposedApp() { ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
  ~ComposedApp() override {
    // The quiet-moment loop sleeps on the manual clock, which would keep it
    // (and the clock with it) for ever.
    if (composition && composition->quietRestarts) composition->quietRestarts->cancel();
    composition.reset();
    settle();
  }

  // The bundle's information: a release build of version 1.4 (212).
  PlistDictionary info() const {
    return PlistDictionary{{"CFBundleIdentifier", "org.kavori.macos"},
                           {"CFBundleShortVersionString", "1.4"},
                           {"CFBundleVersion", "212"},
                           {"APIBaseURL", "https://api.example.com/"},
                           {"AuthBaseURL", "https://auth.example.com/"},
                           {"AppGroup", "group.org.kavori.app"}};
  }

  Composition::Platform platform(PlistDictionary information, bool withFeed) {
    SystemPorts ports{
        .appAttest = appAttest,
        .providerSwitch = providerSwitch,
        .loginItem = loginItem,
        .thisMac = std::make_shared<FixedThisMac>(),
        .modelName = std::make_shared<FixedModelName>(),
        .wakes = wakes,
        .memory = memory,
        .passkeySheet =
            [this](std::string authDomain, SetupAnchor anchor) {
              auto sheet = std::make_shared<ScriptedPasskeySheet>();
              sheets.push_back({std::move(authDomain), std::move(anchor), sheet});
              return sheet;
            },
        .updates = [this, withFeed](std::function<void()>) -> std::optional<UpdatePorts> {
          if (!withFeed) return std::nullopt;
          return UpdatePorts{update, feed, [] {}};
        }};
    return Composition::Platform{
        .bundle = std::make_shared<InMemoryBundle>(std::move(information)),
        .directories = directories,
        .authentication = LocalAuthenticationServices::simulated(directories),
        .workers = &workers,
        .core = io.get_executor(),
        .bridge = &bridge,
        .clock = clock,
        .random = std::make_shared<SystemRandom>(),
        .host = std::make_shared<FixedHostInfo>(),
        .appDefaults = appDefaults,
        .ports = std::move(ports),
        .fatal = [](const std::string& message) { throw std::runtime_error(message); }};
  }

  Composition& compose(PlistDictionary information, bool withFeed = false) {
    composition = Composition::build(platform(std::move(information), withFeed));
    return *composition;
  }
  Composition& compose() { return compose(info()); }

  // Runs the core and the GUI queue until neither has anything ready; work
  // out on the pool is waited for (real time only bounds a broken test).
  void settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int idle = 0;
    while (idle < 3 && std::chrono::steady_clock::now() < deadline) {
      io.restart();
      const std::size_t ran = io.poll();
      const int guiRan = gui.run();
      if (ran == 0 && guiRan == 0 && workers.awaitOutstanding()) {
        ++idle;
      } else {
        idle = 0;
      }
    }
  }
  // Runs both sides until `task` has ended, then gives its result.
  template <class T>
  T finish(const Task<T>& task) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!task.isFinished() && std::chrono::steady_clock::now() < deadline) {
      io.restart();
      io.run_one_for(std::chrono::milliseconds(5));
      gui.run();
    }
    if (!task.isFinished()) throw std::runtime_error("the task did not end");
    settle();
    return runAsync(io, task.value());
  }
  template <class Body>
  auto start(Body body) {
    using T = typename std::invoke_result_t<Body&>::value_type;
    return Task<T>::spawn(io.get_executor(), std::move(body));
  }

  TempDir temp;
  UserDirectories directories{temp.path() / "data", temp.path() / "config"};
  asio::io_context io;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(io);
  WorkerPool workers{2};
  ManualGuiQueue gui;
  CoreBridge bridge{io.get_executor(), gui.post()};
  std::shared_ptr<ScriptedAppAttestSupport> appAttest =
      std::make_shared<ScriptedAppAttestSupport>();
  std::shared_ptr<ScriptedPasskeyProviderSwitch> providerSwitch =
      std::make_shared<ScriptedPasskeyProviderSwitch>();
  std::shared_ptr<ScriptedLoginItem> loginItem = std::make_shared<ScriptedLoginItem>();
  std::shared_ptr<ScriptedWakes> wakes = std::make_shared<ScriptedWakes>();
  std::shared_ptr<InMemorySetupMemory> memory = std::make_shared<InMemorySetupMemory>();
  std::shared_ptr<InMemoryUserDefaults> appDefaults = std::make_shared<InMemoryUserDefaults>();
  std::shared_ptr<TestPendingUpdate> update = std::make_shared<TestPendingUpdate>();
  std::shared_ptr<TestUpdateFeed> feed = std::make_shared<TestUpdateFeed>();
  std::vector<MadeSheet> sheets;
  std::shared_ptr<Composition> composition;
};

}  // namespace kavori::testing
