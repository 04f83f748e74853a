/*
 * Turns each kind of device fact into the one flat record that reporting works with. A
 * compile-time branch per kind picks the category, message, metrics key and attributes. What a
 * branch leaves empty matters as much: no key means no metrics, and no failure means the fact is
 * not an error event.
 */
#include "diagnostics-reporting/FactRecord.hpp"

#include <string>
#include <type_traits>

namespace kavori {
namespace {

// A count as an attribute: small numbers as they are, the rest as one bucket.
std::string countText(std::int64_t count) {
  // 9 stays "9", while 10 and 250 both become "10+", which keeps the number of different attribute
  // values small.
  return count > 9 ? "10+" : std::to_string(count);
}

}  // namespace

FactRecord FactRecord::of(const DeviceFact& fact) {
  // The lambda names its return type because the branches return braced lists, from which none
  // could be deduced. Those lists follow the field order of FactRecord: category, name, countKey,
  // attributes, spans, failure.
  return std::visit(
      [](const auto& value) -> FactRecord {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, DeviceFact::FirstOrbadge>) {
          FactRecord record{"setup",
                            "setup first_or_badge",
                            "setup.first_or_badge",
                            {{"after_or_badge_claim", value.afterOrbadgeClaim ? "true" : "false"}},
                            {{"since_first_launch", value.sinceFirstLaunch}},
                            std::nullopt};
          // This span is added only when it was measured, and it comes after since_first_launch
          // because spans keep their order.
          if (value.sinceSetupCompleted) {
            record.spans.emplace_back("since_setup_completed", *value.sinceSetupCompleted);
          }
          return record;
        } else if constexpr (std::is_same_v<Case, DeviceFact::SessionEnded>) {
          const std::string reason(rawValue(value.reason));
          return {"session",   "session ended: " + reason, "session.end", {{"reason", reason}}, {},
                  std::nullopt};
        } else if constexpr (std::is_same_v<Case, DeviceFact::HomeLoadFailed>) {
          const std::string& failure = value.failure.name();
          // The only branch that fills the failure field, so a failed home load becomes an error
          // event; the other failures below appear just in the message and attributes.
          return {"surface",
                  "home load failed: " + failure,
                  "surface.load_failed",
                  {{"surface", "home"}, {"failure", failure}},
                  {},
                  value.failure};
        } else if constexpr (std::is_same_v<Case, DeviceFact::DeviceLockMissing>) {
          return {"device",
                  "device lock missing",
                  "device.device_lock_missing",
                  {{"checkpoint", std::string(rawValue(value.at))}},
                  {},
                  std::nullopt};
        } else if constexpr (std::is_same_v<Case, DeviceFact::BiometricUnlockOff>) {
          return {"device",
                  "biometric unlock off",
                  "device.biometric_unlock_off",
                  {{"place", std::string(rawValue(value.at))}},
                  {},
                  std::nullopt};
        } else if constexpr (std::is_same_v<Case, DeviceFact::PasskeysNotAllowed>) {
          // With 0 allowed out of 12 recorded, the attributes are "0" and "10+".
          return {"passkey",
                  "passkey assertion none allowed",
                  "passkey_assertion.none_allowed",
                  {{"allowed", countText(value.allowed)}, {"recorded", countText(value.recorded)}},
                  {},
                  std::nullopt};
        } else if constexpr (std::is_same_v<Case, DeviceFact::PasskeyKeysKept>) {
          // The failure is named here but not set on the record, so this stays a breadcrumb with
          // metrics.
          return {"passkey",
                  "passkey keys kept: " + value.failure.name(),
                  "passkey.keys_kept",
                  {{"failure", value.failure.name()}},
                  {},
                  std::nullopt};
        } else if constexpr (std::is_same_v<Case, DeviceFact::ProviderRenewal>) {
          // Both outcomes share one metrics key and are told apart by the "outcome" attribute, so
          // successes and failures can be counted together or separately.
          if (!value.failure) {
            return {"session",
                    "session passkey provider renewal",
                    "session.passkey_provider_renewal",
                    {{"outcome", "renewed"}},
                    {},
                    std::nullopt};
          }
          return {"session",
                  "session passkey provider renewal failed: " + value.failure->name(),
                  "session.passkey_provider_renewal",
                  {{"outcome", "failed"}, {"failure", value.failure->name()}},
                  {},
                  std::nullopt};
        } else if constexpr (std::is_same_v<Case, DeviceFact::AppState>) {
          // Has no metrics key: a change of app state leaves a breadcrumb only.
          return {
              "app.lifecycle", "app " + std::string(rawValue(value.state)), std::nullopt, {}, {},
              std::nullopt};
        } else if constexpr (std::is_same_v<Case, DeviceFact::FirstLaunch>) {
          return {"device", "device first_launch", "device.first_launch", {}, {}, std::nullopt};
        } else {
          // Stops the build when a new kind of fact has no branch of its own, instead of letting
          // it be reported as an unattested passkey.
          static_assert(std::is_same_v<Case, DeviceFact::PasskeysUnattested>);
          const std::string reason(rawValue(value.reason));
          return {"passkey",
                  "passkey unattested: " + reason,
                  "passkey.unattested",
                  {{"reason", reason}},
                  {},
                  std::nullopt};
        }
      },
      fact.value);
}

}  // namespace kavori
