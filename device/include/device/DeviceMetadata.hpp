#pragma once

#include <optional>
#include <string>

#include "device/DeviceModelNaming.hpp"
#include "platform/Bundle.hpp"
#include "platform/HostInfo.hpp"

namespace kavori {

// How this computer describes itself when it registers as a device.
struct DeviceMetadata {
  std::optional<std::string> appVersion;
  std::optional<std::string> osVersion;
  std::optional<std::string> model;
  std::optional<std::string> locale;
  std::optional<std::string> timeZone;

  bool operator==(const DeviceMetadata&) const = default;

  // This computer now: the bundle's marketing version, the running system's
  // version ("15.4", or "15.4.1" when there is a patch number), the model from
  // `namer` used as it is (even when empty; without a namer, the kernel's
  // machine name), and the current locale and time zone. Reads everything
  // afresh; callable from any thread.
  static DeviceMetadata current(const Bundle& mainBundle, const HostInfo& host,
                                const DeviceModelNaming* namer);
};

}  // namespace kavori
