#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/Error.hpp"

namespace kavori {

enum class DeviceKeySignerResolverErrorCase { noKeyForCredential };

// No key can sign for the credential: there is no key item for its id, or
// the device-held credentials refused it (it does not belong to the session
// held).
class DeviceKeySignerResolverError final
    : public CaseError<DeviceKeySignerResolverError, DeviceKeySignerResolverErrorCase> {
 public:
  static DeviceKeySignerResolverError noKeyForCredential() { return {}; }

  static std::string_view caseName(DeviceKeySignerResolverErrorCase) {
    return "noKeyForCredential";
  }
  std::string description() const override { return "no key for the credential"; }

  bool operator==(const DeviceKeySignerResolverError&) const { return true; }

 private:
  DeviceKeySignerResolverError()
      : CaseError(DeviceKeySignerResolverErrorCase::noKeyForCredential) {}
};

}  // namespace kavori

template <>
struct std::hash<kavori::DeviceKeySignerResolverError> {
  std::size_t operator()(const kavori::DeviceKeySignerResolverError&) const noexcept { return 0; }
};
