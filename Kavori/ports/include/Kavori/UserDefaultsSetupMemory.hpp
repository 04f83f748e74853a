#pragma once

#include <memory>
#include <string>

#include "MacCore/SetupMemory.hpp"
#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"

namespace kavori {

// The setup state in the app's own defaults (the composition passes the
// standard suite and "SetupState"), as the state's raw value: "notSetUp",
// "setUp" or "sessionLost". Anything else stored there, the case name
// "sessionEnded" included, reads as notSetUp. Safe from any thread.
class UserDefaultsSetupMemory final : public SetupMemory {
 public:
  static constexpr const char* defaultKey = "SetupState";

  UserDefaultsSetupMemory(std::shared_ptr<UserDefaults> defaults, std::string key = defaultKey);

  SetupState read() const override;
  // A write the suite refuses is logged and leaves what was stored: the
  // state is remembered again at the next change, and a stale one only
  // decides what the menu bar says until then.
  void write(SetupState state) override;

 private:
  std::shared_ptr<UserDefaults> defaults_;
  std::string key_;
  Logger log_;
};

}  // namespace kavori
