#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "Kavori/QuickProviderSwitchWindows.hpp"
#include "Kavori/StandInWindowError.hpp"
#include "Kavori/SystemPasskeyProviderSwitch.hpp"
#include "Kavori/testing/QuickWindows.hpp"
#include "testing/Async.hpp"
#include "testing/CaptureLogSink.hpp"
#include "testing/TempDir.hpp"

namespace kavori {
namespace {

[[maybe_unused]] ::testing::Environment* const quick =
    ::testing::AddGlobalTestEnvironment(new testing::QuickApplication);

const std::filesystem::path screens = KAVORI_SCREENSHOTS;

// The person's answers to the prompt, as the test scripts them.
class ScriptedWindows final : public ProviderSwitchWindows {
 public:
  asio::awaitable<bool> askToTurnOn() override {
    ++asked;
    co_return answer;
  }
  asio::awaitable<void> openSettings() override {
    ++opened;
    if (cannotShow) throw StandInWindowError("no display");
    co_return;
  }

  bool answer = false;
  bool cannotShow = false;
  int asked = 0;
  int opened = 0;
};

class ProviderSwitchTest : public ::testing::Test {
 protected:
  template <class T>
  T run(asio::awaitable<T> awaitable) {
    return testing::runAsync(io, std::move(awaitable));
  }
  bool flag() const { return store->state().isEnabled; }

  asio::io_context io;
  WorkerPool pool{1};
  testing::TempDir temp;
  std::filesystem::path container = temp.path() / "groups" / "group.org.kavori";
  std::shared_ptr<AppGroupCredentialIdentityStore> store =
      std::make_shared<AppGroupCredentialIdentityStore>(container);
  std::shared_ptr<ScriptedWindows> windows = std::make_shared<ScriptedWindows>();
  SystemPasskeyProviderSwitch providerSwitch{store, windows, pool};
};

TEST_F(ProviderSwitchTest, TheFlagIsTheSwitchAndOnlyTurnOnSetsIt) {
  EXPECT_FALSE(run(providerSwitch.isOn()));

  windows->answer = false;
  EXPECT_FALSE(run(providerSwitch.askToTurnOn()));
  EXPECT_FALSE(flag());

  windows->answer = true;
  EXPECT_TRUE(run(providerSwitch.askToTurnOn()));
  EXPECT_TRUE(flag());
  EXPECT_TRUE(run(providerSwitch.isOn()));
  EXPECT_EQ(windows->asked, 2);

  // On already: nobody is asked.
  EXPECT_TRUE(run(providerSwitch.askToTurnOn()));
  EXPECT_EQ(windows->asked, 2);

  store->setEnabled(false);
  EXPECT_FALSE(run(providerSwitch.isOn()));
}

TEST_F(ProviderSwitchTest, AFlagThatCannotBeSetIsNoYes) {
  // The container is a file: no flag can be made in it.
  std::filesystem::create_directories(container.parent_path());
  std::ofstream(container) << "not a folder";
  testing::ScopedLogCapture logs;
  windows->answer = true;
  EXPECT_FALSE(run(providerSwitch.askToTurnOn()));
  EXPECT_EQ(logs.sink().records("PasskeyProviderSwitch").size(), 1u);
  EXPECT_FALSE(run(providerSwitch.isOn()));
}

TEST_F(ProviderSwitchTest, SettingsThatCannotBeShownThrow) {
  windows->cannotShow = true;
  EXPECT_THROW(run(providerSwitch.openSettings()), StandInWindowError);
}

// The same switch through the windows themselves, on the offscreen platform.
class ProviderWindowsTest : public ProviderSwitchTest {
 protected:
  ProviderWindowsTest() { testing::QuickApplication::useDarkPalette(false); }

  // Starts `awaitable` on the core executor; its result lands in `result`.
  template <class T>
  Task<T> start(asio::awaitable<T> (SystemPasskeyProviderSwitch::*operation)()) {
    SystemPasskeyProviderSwitch* target = &realSwitch;
    return Task<T>::spawn(io.get_executor(),
                          [target, operation] { return (target->*operation)(); });
  }
  template <class T>
  std::optional<T> valueOf(const Task<T>& task) {
    if (!testing::runUntil(io, [&] { return task.isFinished(); })) return std::nullopt;
    return testing::runAsync(io, task.value());
  }

  std::shared_ptr<QuickProviderSwitchWindows> quickWindows =
      std::make_shared<QuickProviderSwitchWindows>(store, testing::bridgeTo(io));
  SystemPasskeyProviderSwitch realSwitch{store, quickWindows, pool};
};

TEST_F(ProviderWindowsTest, TurnOnInThePromptSetsTheFlag) {
  for (const bool dark : {false, true}) {
    const Task<bool> asking = start(&SystemPasskeyProviderSwitch::askToTurnOn);
    ASSERT_TRUE(testing::runUntil(io, [&] { return quickWindows->promptWindow() != nullptr; }));
    testing::QuickApplication::useDarkPalette(dark);
    testing::saveScreen(quickWindows->promptWindow(), screens,
                        dark ? "provider-prompt-dark" : "provider-prompt-light");
    if (dark) {
      testing::click(quickWindows->promptWindow(), "turnOn");
      EXPECT_EQ(valueOf(asking), true);
      EXPECT_TRUE(flag());
    } else {
      testing::click(quickWindows->promptWindow(), "notNow");
      EXPECT_EQ(valueOf(asking), false);
      EXPECT_FALSE(flag());
    }
  }
}

TEST_F(ProviderWindowsTest, ClosingThePromptIsNotNowAndAnAskerThatGoesTakesItAlong) {
  const Task<bool> first = start(&SystemPasskeyProviderSwitch::askToTurnOn);
  ASSERT_TRUE(testing::runUntil(io, [&] { return quickWindows->promptWindow() != nullptr; }));
  quickWindows->promptWindow()->close();
  EXPECT_EQ(valueOf(first), false);
  EXPECT_FALSE(flag());

  // The setup that asked goes away: its prompt goes with it.
  const Task<bool> second = start(&SystemPasskeyProviderSwitch::askToTurnOn);
  ASSERT_TRUE(testing::runUntil(io, [&] { return quickWindows->promptWindow() != nullptr; }));
  second.cancel();
  ASSERT_TRUE(testing::runUntil(io, [&] { return second.isFinished(); }));
  EXPECT_THROW(testing::runAsync(io, second.value()), CancellationError);
  EXPECT_TRUE(testing::runUntil(io, [&] { return quickWindows->promptWindow() == nullptr; }));
}

TEST_F(ProviderWindowsTest, TheSettingsWindowsSwitchSetsAndClearsTheFlag) {
  for (const bool dark : {false, true}) {
    const Task<void> opening = start(&SystemPasskeyProviderSwitch::openSettings);
    ASSERT_TRUE(testing::runUntil(io, [&] { return opening.isFinished(); }));
    testing::runAsync(io, opening.value());
    QQuickWindow* window = quickWindows->settingsWindow();
    ASSERT_NE(window, nullptr);
    testing::QuickApplication::useDarkPalette(dark);
    const std::string suffix = dark ? "-dark" : "-light";
    testing::saveScreen(window, screens, "provider-settings-off" + suffix);

    testing::click(window, "providerSwitch");
    EXPECT_TRUE(testing::runUntil(io, [&] { return flag(); }));
    EXPECT_TRUE(testing::item(window, "providerSwitch")->property("checked").toBool());
    testing::saveScreen(window, screens, "provider-settings-on" + suffix);

    testing::click(window, "providerSwitch");
    EXPECT_TRUE(testing::runUntil(io, [&] { return !flag(); }));
    window->close();
  }

  // Opened again, the window shows the flag as it is now.
  store->setEnabled(true);
  const Task<void> again = start(&SystemPasskeyProviderSwitch::openSettings);
  ASSERT_TRUE(testing::runUntil(io, [&] { return again.isFinished(); }));
  EXPECT_TRUE(testing::item(quickWindows->settingsWindow(), "providerSwitch")
                  ->property("checked")
                  .toBool());
}

TEST_F(ProviderWindowsTest, ASwitchThatCannotMoveTheFlagShowsItAsItIs) {
  const Task<void> opening = start(&SystemPasskeyProviderSwitch::openSettings);
  ASSERT_TRUE(testing::runUntil(io, [&] { return opening.isFinished(); }));
  std::filesystem::create_directories(container.parent_path());
  std::ofstream(container) << "not a folder";
  testing::ScopedLogCapture logs;
  testing::click(quickWindows->settingsWindow(), "providerSwitch");
  EXPECT_FALSE(flag());
  EXPECT_FALSE(testing::item(quickWindows->settingsWindow(), "providerSwitch")
                   ->property("checked")
                   .toBool());
  EXPECT_EQ(logs.sink().records("PasskeyProviderSwitch").size(), 1u);
}

}  // namespace
}  // namespace kavori
