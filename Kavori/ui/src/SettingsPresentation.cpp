#include "Kavori/SettingsPresentation.hpp"

namespace kavori {

SettingsPresentation presentSettings(const SettingsSnapshot& snapshot, const std::string& hostName,
                                     Date now, const LocalDates& dates) {
  SettingsPresentation shown;
  if (snapshot.lastSynced) shown.synced = "Synced " + dates.relative(*snapshot.lastSynced, now);
  if (snapshot.linkedPerson) {
    shown.person =
        SettingsPresentation::Person{snapshot.linkedPerson->name, snapshot.linkedPerson->initials};
  }
  shown.hostName = hostName.empty() ? "This computer" : hostName;
  shown.hostLine = "On " + shown.hostName;
  shown.offersSignOut = snapshot.session == SessionRead::Case::held;
  shown.openAtLogin = snapshot.openAtLogin == LoginItemStatus::registered;
  shown.loginItemRefused = snapshot.openAtLogin == LoginItemStatus::notAllowed;
  return shown;
}

}  // namespace kavori
