#pragma once

#include <asio/awaitable.hpp>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceClient.hpp"
#include "device/DeviceIdStore.hpp"
#include "device/InstallIdStore.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/ScriptedAnswers.hpp"

namespace kavori {

// What the doubles below were asked, in order, across all of them.
using DeviceJournal = std::vector<std::string>;

// The server's side of devices as the test scripts it. Unscripted, a
// registration is given the identifier "device-N" (N counting from 1) and a
// sighting succeeds.
class ScriptedDeviceClient final : public DeviceClient {
 public:
  struct Registration {
    std::string installId;
    DeviceMetadata metadata;
    bool operator==(const Registration&) const = default;
  };
  struct Sighting {
    std::string deviceId;
    std::optional<bool> biometricUnlock;
    bool operator==(const Sighting&) const = default;
  };

  explicit ScriptedDeviceClient(DeviceJournal* journal = nullptr) : journal_(journal) {}

  asio::awaitable<std::string> registerDevice(std::string installId,
                                              DeviceMetadata metadata) override {
    Registration call{std::move(installId), std::move(metadata)};
    registrations.push_back(call);
    if (journal_) journal_->push_back("register " + call.installId);
    co_await registerCalls.pass();
    co_return registerAnswers.answer(call);
  }
  asio::awaitable<void> markSeen(std::string deviceId,
                                 std::optional<bool> biometricUnlock) override {
    Sighting call{std::move(deviceId), biometricUnlock};
    sightings.push_back(call);
    if (journal_) journal_->push_back("seen " + call.deviceId);
    co_await seenCalls.pass();
    if (seenFailure) std::rethrow_exception(seenFailure);
  }

  testing::ScriptedAnswers<std::string, Registration> registerAnswers{
      [this](const Registration&) { return "device-" + std::to_string(registrations.size()); }};
  std::exception_ptr seenFailure;
  std::vector<Registration> registrations;
  std::vector<Sighting> sightings;
  testing::HeldCalls registerCalls;
  testing::HeldCalls seenCalls;

 private:
  DeviceJournal* journal_;
};

// The install identifier, fixed by the test, or a failure to read it.
class FixedInstallIdStore final : public InstallIdStore {
 public:
  explicit FixedInstallIdStore(DeviceJournal* journal = nullptr) : journal_(journal) {}

  asio::awaitable<std::string> installId() override {
    if (journal_) journal_->push_back("installId");
    if (failure) std::rethrow_exception(failure);
    co_return id;
  }

  std::string id = "4F3C2B1A-0000-4000-8000-000000000001";
  std::exception_ptr failure;

 private:
  DeviceJournal* journal_;
};

// The device identifier in memory, or failures to read or store it.
class InMemoryDeviceIdStore final : public DeviceIdStore {
 public:
  explicit InMemoryDeviceIdStore(DeviceJournal* journal = nullptr) : journal_(journal) {}

  asio::awaitable<std::optional<std::string>> deviceId() override {
    ++reads;
    if (readFailure) std::rethrow_exception(readFailure);
    co_return id;
  }
  asio::awaitable<void> setDeviceId(std::string_view deviceId) override {
    const std::string value(deviceId);
    if (journal_) journal_->push_back("store " + value);
    if (writeFailure) std::rethrow_exception(writeFailure);
    id = value;
    co_return;
  }

  std::optional<std::string> id;
  std::exception_ptr readFailure;
  std::exception_ptr writeFailure;
  int reads = 0;

 private:
  DeviceJournal* journal_;
};

}  // namespace kavori
