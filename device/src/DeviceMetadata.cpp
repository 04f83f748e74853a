#include "device/DeviceMetadata.hpp"

namespace kavori {
namespace {

std::string versionText(const OperatingSystemVersion& version) {
  std::string text =
      std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion);
  if (version.patchVersion >= 1) text += "." + std::to_string(version.patchVersion);
  return text;
}

}  // namespace

DeviceMetadata DeviceMetadata::current(const Bundle& mainBundle, const HostInfo& host,
                                       const DeviceModelNaming* namer) {
  DeviceMetadata metadata;
  if (const auto info = mainBundle.infoDictionary()) {
    if (const auto it = info->find("CFBundleShortVersionString"); it != info->end()) {
      if (const auto* text = it->second.asString()) metadata.appVersion = *text;
    }
  }
  metadata.osVersion = versionText(host.operatingSystemVersion());
  if (namer) {
    metadata.model = namer->modelName();
  } else if (auto machine = host.machine(); machine && !machine->empty()) {
    metadata.model = std::move(*machine);
  }
  metadata.locale = host.localeIdentifier();
  metadata.timeZone = host.timeZoneIdentifier();
  return metadata;
}

}  // namespace kavori
