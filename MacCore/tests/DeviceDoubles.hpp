#pragma once

#include <asio/awaitable.hpp>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceIdStore.hpp"
#include "device/InstallIdStore.hpp"
#include "testing/ScriptedDeviceClient.hpp"

namespace kavori {

// What the doubles were asked, in order, across all of them (the device
// client's calls too).
using DeviceJournal = std::vector<std::string>;

using testing::ScriptedDeviceClient;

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
