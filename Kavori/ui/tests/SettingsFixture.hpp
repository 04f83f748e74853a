#pragma once

// The settings page's model over a source the test scripts, on virtual
// time, with the desktop's parts recorded: for the model's tests and the
// page's pictures.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Kavori/Announcer.hpp"
#include "Kavori/Pasteboard.hpp"
#include "Kavori/PopoverSettingsModel.hpp"
#include "Kavori/SettingsSource.hpp"
#include "UITestSupport.hpp"
#include "platform/Observed.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/ManualClock.hpp"

namespace kavori::testing {

// What the page shows, as the test sets it, and what it was asked.
class ScriptedSettings final : public SettingsSource {
 public:
  SettingsSnapshot settings() const override { return shown.get(); }
  asio::awaitable<void> signOut() override {
    ++signOuts;
    co_await signingOut.pass();
    ++signOutsDone;
  }
  asio::awaitable<void> setOpenAtLogin(bool on) override {
    openAtLogin.push_back(on);
    co_return;
  }
  asio::awaitable<void> turnDetailedDiagnostics(bool on) override {
    detailedDiagnostics.push_back(on);
    co_return;
  }
  void checkForUpdates() override { ++checks; }
  void updateAndRestart() override { ++restarts; }
  asio::awaitable<PublishedPages> pages() override { co_return published; }

  // Changing it is what the model hears of.
  void show(SettingsSnapshot snapshot) { shown.set(std::move(snapshot)); }

  Observed<SettingsSnapshot> shown{SettingsSnapshot{}};
  PublishedPages published = PublishedPages::shipped();
  HeldCalls signingOut;
  int signOuts = 0;
  int signOutsDone = 0;
  std::vector<bool> openAtLogin;
  std::vector<bool> detailedDiagnostics;
  int checks = 0;
  int restarts = 0;
};

struct RecordingAnnouncer final : Announcer {
  void announce(const std::string& text) override { announced.push_back(text); }
  std::vector<std::string> announced;
};

struct RecordingPasteboard final : Pasteboard {
  bool setString(const std::string& text) override {
    if (refuses) return false;
    held = text;
    return true;
  }
  bool refuses = false;
  std::optional<std::string> held;
};

// The model, its core on this thread, the app's clock at 2026-01-01 00:00
// UTC, the person in en_US in Berlin (until a test moves them).
struct SettingsFixture {
  SettingsFixture() : clock(core.io) {}
  // The models made have gone: their follows end on the core.
  ~SettingsFixture() { core.settle(); }
  SettingsFixture(const SettingsFixture&) = delete;
  SettingsFixture& operator=(const SettingsFixture&) = delete;

  std::unique_ptr<PopoverSettingsModel> makeModel() {
    PopoverSettingsModel::Platform platform{
        clock,
        announcer,
        pasteboard,
        [this] { return LocalDates(locale, timeZone); },
        version,
        [this] { return hostName; },
        [this](const std::string& address) { opened.push_back(address); },
        [this] { return hasLoginItems; },
        [this] { ++loginItemsOpened; },
        [this] { ++quits; },
    };
    return std::make_unique<PopoverSettingsModel>(core.bridge, source, std::move(platform));
  }

  // The source shows `snapshot`, and the models hear of it.
  void show(SettingsSnapshot snapshot) {
    source->show(std::move(snapshot));
    core.settle();
  }

  TestCore core;
  ManualClock clock;
  std::shared_ptr<ScriptedSettings> source = std::make_shared<ScriptedSettings>();
  RecordingAnnouncer announcer;
  RecordingPasteboard pasteboard;
  VersionTexts version{"1.4", "1.4 (212)"};
  std::string locale = "en_US";
  std::string timeZone = "Europe/Berlin";
  std::string hostName = "Ann’s ThinkPad";
  bool hasLoginItems = true;
  std::vector<std::string> opened;
  int loginItemsOpened = 0;
  int quits = 0;
};

}  // namespace kavori::testing
