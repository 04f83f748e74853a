#include "Kavori/UserDefaultsSetupMemory.hpp"

#include <exception>

#include "Kavori/AppLog.hpp"
#include "platform/Error.hpp"

namespace kavori {

UserDefaultsSetupMemory::UserDefaultsSetupMemory(std::shared_ptr<UserDefaults> defaults,
                                                 std::string key)
    : defaults_(std::move(defaults)), key_(std::move(key)), log_(AppLog::logger("SetupMemory")) {}

SetupState UserDefaultsSetupMemory::read() const {
  const auto stored = defaults_->string(key_);
  if (!stored) return SetupState::notSetUp;
  return setupState(*stored).value_or(SetupState::notSetUp);
}

void UserDefaultsSetupMemory::write(SetupState state) {
  try {
    defaults_->set(key_, PlistValue(std::string(rawValue(state))));
  } catch (const std::exception& error) {
    log_.error("setup state {} not stored: {} {}",
               {pub(rawValue(state)), pub(errorTypeName(error)), priv(error.what())});
  }
}

}  // namespace kavori
