#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "MacCore/ThisMac.hpp"
#include "platform/HostInfo.hpp"

namespace kavori {

// This computer's facts for the detailed-diagnostics report, read afresh at
// every call:
//
// - version: the host's, three numbers joined by "." ("12" is "12.0.0"; a
//   rolling release gives the kernel's release numbers);
// - build: "BUILD_ID" of the os-release, else the kernel's version
//   ("#1 SMP PREEMPT_DYNAMIC Debian 6.1.90-1 (2024-05-03)");
// - model: the firmware's product name (MacModelName);
// - language: the first of the person's preferred languages;
// - computer name: "PRETTY_HOSTNAME" of /etc/machine-info, else the host
//   name;
// - user name and home: the password database's entry of the real user id.
//
// An absent fact is nothing, never an empty text.
class SystemThisMac final : public ThisMac {
 public:
  // `root`: where the system's files are ("/"; tests give a folder of their
  // own, and a host reading under it).
  explicit SystemThisMac(std::shared_ptr<const HostInfo> host, std::filesystem::path root = "/")
      : host_(std::move(host)), root_(std::move(root)) {}

  std::string osVersion() const override;
  std::optional<std::string> osBuild() const override;
  std::optional<std::string> model() const override;
  std::optional<std::string> language() const override;
  std::optional<std::string> computerName() const override;
  // Empty when the user id has no entry.
  std::string userName() const override;
  std::optional<std::string> homeDirectory() const override;

 private:
  std::shared_ptr<const HostInfo> host_;
  std::filesystem::path root_;
};

}  // namespace kavori
