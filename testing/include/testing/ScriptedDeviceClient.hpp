#pragma once

// Header-only: for the tests of libraries that link device.

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "device/DeviceClient.hpp"
#include "testing/HeldCalls.hpp"
#include "testing/ScriptedAnswers.hpp"

namespace kavori::testing {

// The server's side of devices as the test scripts it. Unscripted, a
// registration is given the identifier "device-N" (N counting from 1) and a
// sighting succeeds. Calls can be held; with a journal, each is written to it
// as it arrives.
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

  explicit ScriptedDeviceClient(std::vector<std::string>* journal = nullptr) : journal_(journal) {}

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
    (void)seenAnswers.answer(call);
  }

  ScriptedAnswers<std::string, Registration> registerAnswers{
      [this](const Registration&) { return "device-" + std::to_string(registrations.size()); }};
  // A sighting's answer is only whether it fails.
  ScriptedAnswers<std::monostate, Sighting> seenAnswers{
      [](const Sighting&) { return std::monostate{}; }};
  std::vector<Registration> registrations;
  std::vector<Sighting> sightings;
  HeldCalls registerCalls;
  HeldCalls seenCalls;

 private:
  std::vector<std::string>* journal_;
};

}  // namespace kavori::testing
