#include "platform/SystemLAContext.hpp"

#include "DBusConnection.hpp"
#include "PolkitAuthority.hpp"

namespace kavori {
namespace {

constexpr const char* fprintService = "net.reactivated.Fprint";
constexpr const char* fprintManagerPath = "/net/reactivated/Fprint/Manager";
constexpr const char* fprintManager = "net.reactivated.Fprint.Manager";
constexpr const char* fprintDevice = "net.reactivated.Fprint.Device";

}  // namespace

SystemLAContext::SystemLAContext(SystemAuthenticationSettings settings)
    : settings_(std::move(settings)) {}

void SystemLAContext::probe() {
  if (owner_) return;
  owner_ = Owner::noAnswer;
  fingerprint_ = Fingerprint::noAnswer;

  const int budget = settings_.checkTimeoutMilliseconds;
  std::string problem;
  const auto connection = dbus::Connection::open(settings_.busAddress, budget, problem);
  if (!connection) return;

  using Result = polkit::Answer::Result;
  switch (
      polkit::checkAuthorization(*connection, settings_.polkitAction, false, "", budget).result) {
    case Result::challenge:
      owner_ = Owner::challenge;
      break;
    case Result::authorized:
      owner_ = Owner::grantedWithoutAsking;
      break;
    case Result::refused:
    case Result::dismissed:
      owner_ = Owner::refused;
      break;
    case Result::noAnswer:
    case Result::timedOut:
      owner_ = Owner::noAnswer;
      break;
  }

  // fprintd is started on demand by the bus, which may take a moment.
  const auto device = connection->call(fprintService, fprintManagerPath, fprintManager,
                                       "GetDefaultDevice", nullptr, "(o)", budget);
  if (!device) {
    fingerprint_ = device.errorName == "net.reactivated.Fprint.Error.NoSuchDevice"
                       ? Fingerprint::noReader
                       : Fingerprint::noAnswer;
    return;
  }
  const gchar* devicePath = nullptr;
  g_variant_get(device.body.get(), "(&o)", &devicePath);
  // An empty user name means the caller's own user.
  const auto fingers =
      connection->call(fprintService, devicePath, fprintDevice, "ListEnrolledFingers",
                       g_variant_new("(s)", ""), "(as)", budget);
  if (fingers) {
    GVariant* list = g_variant_get_child_value(fingers.body.get(), 0);
    const bool any = g_variant_n_children(list) > 0;
    g_variant_unref(list);
    fingerprint_ = any ? Fingerprint::enrolled : Fingerprint::notEnrolled;
  } else if (fingers.errorName == "net.reactivated.Fprint.Error.NoEnrolledPrints") {
    fingerprint_ = Fingerprint::notEnrolled;
  } else {
    // A reader is there, though its fingers cannot be listed now (permission,
    // a busy device): the sensor is known, biometry is not usable.
    fingerprint_ = Fingerprint::notEnrolled;
  }
}

LAPolicyCheck SystemLAContext::canEvaluatePolicy(LAPolicy policy) {
  probe();
  const bool owner = *owner_ == Owner::challenge;
  if (policy == LAPolicy::deviceOwnerAuthentication) {
    if (owner) return {true, std::nullopt};
    return {false, LAError::object(LAError::passcodeNotSet)};
  }
  // Biometry stands in for the password, so it needs one, as on the original
  // platform.
  if (!owner) return {false, LAError::object(LAError::passcodeNotSet)};
  switch (*fingerprint_) {
    case Fingerprint::enrolled:
      return {true, std::nullopt};
    case Fingerprint::notEnrolled:
      return {false, LAError::object(LAError::biometryNotEnrolled)};
    case Fingerprint::noReader:
    case Fingerprint::noAnswer:
      break;
  }
  return {false, LAError::object(LAError::biometryNotAvailable)};
}

LABiometryType SystemLAContext::biometryType() const {
  if (!fingerprint_) return LABiometryType::none;
  const bool reader =
      *fingerprint_ == Fingerprint::enrolled || *fingerprint_ == Fingerprint::notEnrolled;
  return reader ? LABiometryType::touchID : LABiometryType::none;
}

}  // namespace kavori
